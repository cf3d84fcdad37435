// Prints the user guide's HTML to the PDF that Help.UserGuide opens:
// guidepdf GUIDE.html OUT.pdf. Its images are read from beside the HTML. The
// build runs it on the offscreen platform: it needs fonts, not a display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cstdio>

int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: guidepdf GUIDE.html OUT.pdf\n");
    return 2;
  }
  const QString input = QFile::decodeName(argv[1]);
  const QString output = QFile::decodeName(argv[2]);
  QFile html(input);
  if (!html.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "guidepdf: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString text = QString::fromUtf8(html.readAll());
  QTextDocument document;
  // The images are handed over up front: the copy of the document that
  // printing lays out does not load them itself.
  const QDir folder = QFileInfo(input).absoluteDir();
  QRegularExpressionMatchIterator images =
    QRegularExpression(QStringLiteral("<img[^>]*src=\"([^\"]+)\"")).globalMatch(text);
  while (images.hasNext()) {
    const QString name = images.next().captured(1);
    const QImage image(folder.filePath(name));
    if (image.isNull()) {
      std::fprintf(stderr, "guidepdf: cannot read the image %s\n", qPrintable(name));
      return 1;
    }
    document.addResource(QTextDocument::ImageResource, QUrl(name), image);
  }
  document.setHtml(text);
  if (!QDir().mkpath(QFileInfo(output).absolutePath())) {
    std::fprintf(stderr, "guidepdf: cannot make the folder of %s\n", argv[2]);
    return 1;
  }
  QPdfWriter writer(output);
  writer.setTitle(QStringLiteral("Tarsus User Guide"));
  writer.setCreator(QStringLiteral("Tarsus"));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                   QPageLayout::Millimeter));
  document.print(&writer);
  return QFileInfo(output).size() > 0 ? 0 : 1;
}
