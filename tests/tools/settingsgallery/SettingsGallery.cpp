// settingsgallery: the device selection dialog with the probe library's
// device list, an entry chosen, grabbed with the whole screen into a PNG;
// the picture must not be blank. Run under xvfb-run, so that the grab is of
// a real X screen.
#include "ui/dialogs/DeviceSelectionDialog.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

int SettingsGallerySampledColours(const QImage& image)
{
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  return colours.size();
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: settingsgallery OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  CDeviceSelectionDialog dialog;
  auto* list = dialog.findChild<QListWidget*>("listDevices");
  if (!list || list->count() == 0) {
    std::fprintf(stderr, "the device list is empty\n");
    return 1;
  }
  const QList<QListWidgetItem*> k66 = list->findItems("MK66FN2M0XXX18", Qt::MatchFixedString);
  list->setCurrentItem(k66.isEmpty() ? list->item(0) : k66.first());
  dialog.setGeometry(40, 40, 420, 520);
  dialog.show();
  int result = 1;
  QTimer::singleShot(500, [&] {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const int count = SettingsGallerySampledColours(image);
    if (!image.save(output))
      std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
    else if (count < 8)
      std::fprintf(stderr, "the grab is blank: %d colours\n", count);
    else
      result = 0;
    app.quit();
  });
  app.exec();
  return result;
}
