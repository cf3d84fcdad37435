// The cursor marker drawn into an image: the line, the two 13-pixel
// triangles pixel by pixel (a pixel is filled when its centre lies inside
// the triangle, as the painter fills polygons without a pen), and nothing
// for a point outside the painter's window.
#include "ui/graphs/CursorMarker.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>

namespace tarsus::test::timeline_cursor {

constexpr U32 kColour = 0xFF008080;
constexpr QRgb kWhite = 0xFFFFFFFF;

// True when (px, py) lies inside the triangle a-b-c (either winding).
bool Inside(double px, double py, QPointF a, QPointF b, QPointF c)
{
  auto side = [&](QPointF p, QPointF q) { return (q.x() - p.x()) * (py - p.y()) - (q.y() - p.y()) * (px - p.x()); };
  const double d1 = side(a, b);
  const double d2 = side(b, c);
  const double d3 = side(c, a);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// What a marker at `at` covers: the column from row 0 to at, a triangle with
// its base 12 pixels wide on row -2 (the 13-pixel box centred on row 0,
// moved down by 4) and its tip at row 11, and one with its base on row
// at.y + 11 (the box centred on at, moved down by 5) and its tip at at.
bool Covered(const QPoint& at, int x, int y)
{
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  if (x == at.x() && y >= 0 && y <= at.y())
    return true;
  const double l = at.x() - 6;
  const double r = at.x() + 6;
  const double m = at.x();
  return Inside(cx, cy, {l, -2.0}, {r, -2.0}, {m, 11.0}) ||
         Inside(cx, cy, {l, at.y() + 11.0}, {r, at.y() + 11.0}, {m, double(at.y())});
}

QImage Draw(const QPoint& at, const QRect& window = QRect())
{
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(kWhite);
  {
    QPainter painter(&image);
    if (window.isValid())
      painter.setWindow(window);
    DrawCursorMarker(&painter, at, kColour);
  }
  return image;
}

std::string Mismatches(const QImage& image, const QPoint& at)
{
  std::string out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb want = Covered(at, x, y) ? kColour : kWhite;
      if (image.pixel(x, y) != want)
        out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
  return out;
}

TEST(CursorMarker, LineAndBothTrianglesByPixels)
{
  for (const QPoint at : {QPoint(20, 25), QPoint(7, 30), QPoint(40, 1)}) {
    const QImage image = Draw(at);
    EXPECT_EQ(Mismatches(image, at), "") << at.x() << "," << at.y();
  }
  // The widest rows seen: 10 pixels where the top triangle enters the image,
  // 12 on the bottom triangle's last row.
  const QImage image = Draw({20, 25});
  int top = 0;
  int bottom = 0;
  for (int x = 0; x < image.width(); ++x) {
    top += image.pixel(x, 0) == kColour;
    bottom += image.pixel(x, 35) == kColour;
  }
  EXPECT_EQ(top, 10);
  EXPECT_EQ(bottom, 12);
}

TEST(CursorMarker, TrianglesMoveTheirBox)
{
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(kWhite);
  QPainter painter(&image);
  QRect box(10, 10, 13, 13);
  DrawCursorTriangle(&painter, box, kColour, true);
  EXPECT_EQ(box, QRect(10, 14, 13, 13));
  DrawCursorTriangle(&painter, box, kColour, false);
  EXPECT_EQ(box, QRect(10, 19, 13, 13));
}

TEST(CursorMarker, NothingOutsideThePaintersWindow)
{
  struct Case {
    QPoint at;
    QRect window;  // invalid: the image's own
  };
  // The last: inside the image, outside a window that maps 24 x 24 units onto it.
  for (const Case& c : {Case{{-1, 10}, {}}, Case{{48, 10}, {}}, Case{{10, 48}, {}}, Case{{10, -1}, {}},
                        Case{{30, 30}, {0, 0, 24, 24}}}) {
    const QImage image = Draw(c.at, c.window);
    QImage white(image.size(), image.format());
    white.fill(kWhite);
    EXPECT_TRUE(image == white) << c.at.x() << "," << c.at.y();
  }
}

}  // namespace tarsus::test::timeline_cursor
