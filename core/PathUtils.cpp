#include "core/PathUtils.h"

#include "core/EnumTable.h"
#include "core/TextPositions.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QTextStream>

QString NormalizeSlashes(const QString& path)
{
  QString result = path;
  result.replace('\\', '/');
  while (result.contains("//"))
    result.replace("//", "/");
  return result;
}

QString CleanPath(const QString& path)
{
  return QDir::cleanPath(NormalizeSlashes(path));
}

QString GetDriveLetter(const QString& path)
{
  const int colon = path.indexOf(':');
  if (colon > 0 && path.at(colon - 1).isLetter())
    return path.mid(colon - 1, 1);
  return QString();
}

bool IsRelativePath(const QString& path)
{
  if (!GetDriveLetter(path).isEmpty())
    return false;
  return QFileInfo(path).isRelative();
}

QString MakeRelativePath(const QString& path, const QString& baseDir)
{
  const QDir base(baseDir);
  if (QDir(path) == base)
    return QString();
  int from = path.length() - 1;
  while (from >= 0) {
    int slash = path.lastIndexOf('/', from);
    if (slash < 0)
      slash = path.lastIndexOf('\\', from);
    if (slash < 0)
      break;
    if (QDir(path.left(slash + 1)) == base)
      return path.mid(slash + 1);
    from = slash - 1;
  }
  return path;
}

QString GetFileName(const QString& path)
{
  const int sep = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.mid(sep + 1);
}

QString GetDirectory(const QString& path)
{
  if (path.isEmpty())
    return QString();
  return QFileInfo(path).dir().path();
}

QString GetFileExtension(const QString& path)
{
  // Only the file name has an extension: a dot in a directory name does not count.
  const QString name = GetFileName(path);
  const int dot = name.lastIndexOf('.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString GetExportDirectory(const QString& stored)
{
  return stored.isEmpty() ? QDir::homePath() : stored;
}

bool FileExists(const QString& path)
{
  const QFileInfo info(path);
  return info.exists() && info.isFile();
}

// The probe makes the file only if there is none (NewOnly) and removes only
// the file it made, so an existing file is never truncated or deleted.
bool CanCreateFile(const QString& path)
{
  if (QFileInfo::exists(path))
    return true;
  QFile probe(path);
  if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return QFileInfo::exists(path);  // someone made it meanwhile
  probe.close();
  probe.remove();
  return true;
}

bool IsUsableOutputPath(const QString& path)
{
  return !path.isEmpty() && (FileExists(path) || CanCreateFile(path));
}

QDateTime GetFileModificationTime(const QString& path)
{
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile())
    return QDateTime();
  return info.lastModified();
}

QByteArray ReadFileBytes(const QString& path, int maxBytes)
{
  if (!FileExists(path))
    return QByteArray();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  if (maxBytes > 0 && maxBytes < file.size())
    return file.read(maxBytes);
  return file.readAll();
}

QString ReadSourceDocument(const QString& path, qint64 maxBytes)
{
  const QFileInfo info(path);
  // Paths come from debug information and project files: never a FIFO or device.
  if (path.isEmpty() || !info.isFile() || info.size() > maxBytes)
    return QString();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  // A read of maxBytes would allocate the whole limit for every small file;
  // the file's own size, and a little more should it have grown since.
  QByteArray bytes = file.read(qMin(maxBytes, info.size()) + 1);
  while (bytes.size() <= maxBytes && !file.atEnd()) {
    const QByteArray more = file.read(qMin<qint64>(maxBytes + 1 - bytes.size(), 1 << 20));
    if (more.isEmpty())
      break;
    bytes += more;
  }
  if (bytes.size() > maxBytes)
    return QString();
  return ConvertLineEndings(DecodeSourceBytes(bytes), EOL_FORMAT_UNIX);
}

QString ReadTextFile(const QString& path)
{
  if (!FileExists(path))
    return QString();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QTextStream stream(&file);
  return ConvertLineEndings(stream.readAll(), EOL_FORMAT_UNIX);
}

// Written to a temporary file that replaces the old one only when complete:
// a failed write never leaves half a file (a project, a user file) behind.
bool WriteTextFile(const QString& path, const QString& text, bool windowsLineEnds, QString* error)
{
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    QTextStream stream(&file);
    stream << (windowsLineEnds ? ConvertLineEndings(text, EOL_FORMAT_WIN) : text);
    stream.flush();
    written = stream.status() == QTextStream::Ok && file.commit();
  }
  if (!written && error)
    *error = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
  return written;
}
