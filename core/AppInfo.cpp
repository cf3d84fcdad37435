/*
 * Builds the title and version texts from compile-time numbers, locates the program's directories
 * and takes environment references in paths apart. The config, document and plugin directories
 * hang off GetInstallDir, which works from the executable's real path. The project's directory and
 * data file come through registered function pointers, and both getters return an empty string
 * until those are set. FindEnvVarRef cuts out the next reference with its delimiters, the form
 * GetEnvVarValue accepts.
 */
#include "core/AppInfo.h"

#include "core/FileTypes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>

#ifndef TARSUS_VERSION_MAJOR
#define TARSUS_VERSION_MAJOR 0
#define TARSUS_VERSION_MINOR 0
#define TARSUS_VERSION_REVISION 0
#endif

namespace {
std::atomic<ProjectDirSource> g_projectDirSource{nullptr};
std::atomic<ProjectDirSource> g_projectDataFileSource{nullptr};
}

QString GetMakerName()
{
  return "Varnell";
}

QString GetAppTitle(bool withVersion, bool withSubtitle)
{
  QString title = "Tarsus";
  if (withSubtitle)
    title += " - The Kestrel Debugger";
  if (withVersion)
    title += ' ' + GetVersionText();
  return title;
}

QString GetVersionText()
{
  // Major 1, minor 4 and revision 2 read "V1.04b"; revision 0 adds no letter.
  return QString("V%1.%2%3")
    .arg(TARSUS_VERSION_MAJOR)
    .arg(TARSUS_VERSION_MINOR, 2, 10, QChar('0'))
    .arg(GetVersionLetter(TARSUS_VERSION_REVISION));
}

unsigned GetVersionNumber()
{
  return TARSUS_VERSION_MAJOR * 10000u + TARSUS_VERSION_MINOR * 100u + TARSUS_VERSION_REVISION;
}

QString GetVersionLetter(int n)
{
  if (n < 1)
    return QString();
  // 1 to 26 give "a" to "z"; above that a "z" and two digits count on, so 27 gives "z01".
  if (n <= 26)
    return QString(QChar('a' + n - 1));
  // The tens digit is one character, meaningful up to n = 125.
  return QString("z") + QChar('0' + (n - 26) / 10) + QChar('0' + (n - 26) % 10);
}

QString GetBuildDate()
{
  const QFileInfo info(QCoreApplication::applicationFilePath());
  QDateTime created = info.birthTime();
  if (!created.isValid())
    created = info.lastModified();
  return created.toString(Qt::ISODate).left(10);
}

QString GetInstallDir()
{
  // Worked out once and kept, so the first call has to come after the QCoreApplication exists. The
  // result has no trailing slash, unlike "Config/" and the others built on it.
  static const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
  return dir;
}

QString GetExecutableDir()
{
  return GetInstallDir();
}

QString GetConfigDir()
{
  return GetInstallDir() + "/Config/";
}

QString GetLibraryDir()
{
  return GetInstallDir() + "/Lib/";
}

QString GetPeripheralsDir()
{
  return GetConfigDir() + "Peripherals/";
}

QString GetDocDir()
{
  return GetInstallDir() + "/Doc/";
}

QString GetPluginsDir()
{
  return GetInstallDir() + "/Plugins/";
}

QString GetCurrentDir()
{
  return QDir::currentPath();
}

QString GetProjectDir()
{
  // Loaded once, so the null test and the call use the same pointer even if it is replaced in
  // between.
  const ProjectDirSource source = g_projectDirSource.load();
  return source ? source() : QString();
}

void SetProjectDirSource(ProjectDirSource source)
{
  g_projectDirSource.store(source);
}

QString GetProjectDataFilePath()
{
  const ProjectDirSource source = g_projectDataFileSource.load();
  return source ? source() : QString();
}

void SetProjectDataFileSource(ProjectDirSource source)
{
  g_projectDataFileSource.store(source);
}

QString GetDefaultDir(const QString& path)
{
  const QFileInfo info(path);
  if (info.exists() && info.isFile()) {
    const QString dir = info.canonicalPath();
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
      return dir;
  }
  if (IsSvdFile(path))
    return GetPeripheralsDir();
  if (IsDocumentFile(path))
    return GetDocDir();
  if (IsLibraryFile(path))
    return GetPluginsDir();
  return GetInstallDir();
}

QString GetCommandLineText()
{
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty())
    args[0] = QFileInfo(args[0]).canonicalFilePath();
  return args.join(' ');
}

QStringList GetCommandLineArgs()
{
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty())
    args.removeFirst();
  return args;
}

QString FindEnvVarRef(const QString& text, int& pos)
{
  int start = text.indexOf("$(", pos);
  int openerLength = 2;
  if (start < 0) {
    start = text.indexOf('%', pos);
    openerLength = 1;
  }
  // pos stays where it was when nothing is found, so a loop has to stop on the empty result.
  if (start < 0)
    return QString();
  // Without a closer the reference runs to the end of the text. In "a/$(HOME)/b" start is 2 and
  // end becomes 9, so "$(HOME)" is returned and pos moves to 9.
  int end = text.length();
  for (int i = start + openerLength; i < text.length(); ++i) {
    if (text.at(i) == '%' || text.at(i) == ')') {
      end = i + 1;
      break;
    }
  }
  pos = end;
  return text.mid(start, end - start);
}

QString GetEnvVarValue(const QString& ref)
{
  QString name = ref.trimmed();
  // Accepts "$(X)", "%X%", "$X" and a bare X. "$(" is tested first, as removing '$' alone would
  // leave the parenthesis in the name.
  if (name.startsWith("$("))
    name.remove(0, 2);
  else if (name.startsWith('%') || name.startsWith('$'))
    name.remove(0, 1);
  if (name.endsWith(')') || name.endsWith('%'))
    name.chop(1);
  if (name.isEmpty())
    return QString();
  const char* value = std::getenv(name.toLocal8Bit().constData());
  return value ? QString::fromLocal8Bit(value) : QString();
}
