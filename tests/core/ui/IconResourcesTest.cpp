// Every picture the program's sources name is compiled in: the names are read
// at test time from the code, forms and style sheets of the product's
// folders (a name that follows a quote or a slash and ends in ".png") and
// compared with the resource list, which in turn lists exactly the files of
// the resource folders; code outside the loader names no resource path.
// Names built at run time are the icon loader's to catch (GetMissingIcons,
// checked by the main window's icon test).
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "tests/core/ui/TestPalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#ifndef TARSUS_SOURCE_DIR
#error "TARSUS_SOURCE_DIR must be defined by the build"
#endif

namespace {

const char* const kProductFolders[] = {"app", "core", "ui", "commands", "device", "values", "symbols"};

QString ReadText(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each picture name with the first file that names it.
QMap<QString, QString> NamesInSources()
{
  static const QRegularExpression name(QStringLiteral("(?<=[\"/])[A-Za-z0-9_][A-Za-z0-9_.+-]*\\.png\\b"));
  QMap<QString, QString> names;
  const QDir root(QStringLiteral(TARSUS_SOURCE_DIR));
  for (const char* folder : kProductFolders) {
    QDirIterator it(root.filePath(QLatin1String(folder)), {"*.cpp", "*.h", "*.ui", "*.qss"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      auto matches = name.globalMatch(ReadText(path));
      while (matches.hasNext()) {
        const QString found = matches.next().captured(0);
        if (!names.contains(found))
          names.insert(found, root.relativeFilePath(path));
      }
    }
  }
  return names;
}

// The resource list's entries, "Icons/<name>" and "Logos/<name>".
QStringList ResourceEntries()
{
  static const QRegularExpression entry(QStringLiteral("<file>([^<]+)</file>"));
  QStringList entries;
  auto matches = entry.globalMatch(ReadText(QStringLiteral(TARSUS_SOURCE_DIR "/resources/tarsus.qrc")));
  while (matches.hasNext())
    entries << matches.next().captured(1);
  return entries;
}

// Loading every picture caches the program-counter arrows in the row colours
// of the moment, for the rest of the run: the same colours as the icon cases
// set, so that the arrows they check are theirs whichever suite runs first.
class IconResources : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    UseTestPalette();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
};

TEST_F(IconResources, EveryPictureTheSourcesNameIsCompiledIn)
{
  const QMap<QString, QString> names = NamesInSources();
  // The scan finds the forms' and the tables' names, not only a few.
  ASSERT_GT(names.size(), 100);
  ASSERT_TRUE(names.contains("magnifier-32.png"));  // MainWindow.ui
  ASSERT_TRUE(names.contains("cross.png"));         // a style sheet in the source window
  QSet<QString> listed;
  for (const QString& entry : ResourceEntries())
    listed.insert(entry.section('/', -1));
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    EXPECT_TRUE(listed.contains(it.key())) << it.key().toStdString() << " named in " << it.value().toStdString()
                                           << " is not in resources/tarsus.qrc";
    EXPECT_FALSE(GetPixmap(it.key(), true).isNull()) << it.key().toStdString();
  }
}

// Code asks the icon loader, which keeps what it does not find; only style
// sheets (and the forms, whose names the scan above reads) use resource paths.
TEST_F(IconResources, CodeLoadsPicturesThroughTheLoader)
{
  static const QRegularExpression path(QStringLiteral("(url\\()?:/Resources/"));
  const QDir root(QStringLiteral(TARSUS_SOURCE_DIR));
  for (const char* folder : kProductFolders) {
    QDirIterator it(root.filePath(QLatin1String(folder)), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = root.relativeFilePath(it.next());
      if (file.startsWith(QLatin1String("core/ui/Icons.")))
        continue;
      auto matches = path.globalMatch(ReadText(root.filePath(file)));
      while (matches.hasNext())
        EXPECT_FALSE(matches.next().captured(1).isEmpty()) << file.toStdString() << " loads a resource path itself";
    }
  }
}

TEST_F(IconResources, TheResourceListHoldsEveryFileOfTheFoldersOnce)
{
  const QStringList entries = ResourceEntries();
  EXPECT_EQ(entries.size(), QSet<QString>(entries.begin(), entries.end()).size()) << "an entry is listed twice";
  QStringList files;
  const QDir resources(QStringLiteral(TARSUS_SOURCE_DIR "/resources"));
  for (const char* folder : {"Icons", "Logos"})
    for (const QString& file : QDir(resources.filePath(QLatin1String(folder))).entryList(QDir::Files))
      files << QLatin1String(folder) + '/' + file;
  QStringList sorted = entries;
  sorted.sort();
  files.sort();
  EXPECT_EQ(sorted, files);
}

}  // namespace
