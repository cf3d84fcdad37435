// A built firmware as another machine has it: its debug information names a
// source folder that does not exist (the firmware's source folder with its
// last letter changed, so that every offset in the file stays), a copy of
// the sources lies below Tree(), and main.c has been moved from there to
// Moved(). For tests of how the debugger finds source files again.
#pragma once

#include "tests/support/Firmware.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace tarsus::test {

class MovedFirmwareTree {
public:
  // `repository` is the top folder of the sources the firmware was built from.
  MovedFirmwareTree(const char* firmware, const QString& repository)
  {
    QFile in(QString::fromStdString(FirmwareDir()) + "/" + firmware + ".elf");
    if (!m_Dir.isValid() || !in.open(QIODevice::ReadOnly))
      return;
    QByteArray bytes = in.readAll();
    // The compiler names the folder as given, or with its links resolved.
    QString source = repository + QStringLiteral("/firmware");
    if (!bytes.contains(QFile::encodeName(source)))
      source = QFileInfo(source).canonicalFilePath();
    m_Gone = source.left(source.size() - 1) + QLatin1Char('X');
    const QByteArray from = QFile::encodeName(source);
    const int named = bytes.count(from);
    bytes.replace(from, QFile::encodeName(m_Gone));
    m_Elf = m_Dir.filePath(QString::fromLatin1(firmware) + ".elf");
    QFile out(m_Elf);
    m_Ok = named > 0 && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush() &&
           CopyTree(source, Tree()) && QDir().mkpath(QFileInfo(Moved()).path()) &&
           QFile::rename(Tree() + "/demo/main.c", Moved());
  }

  bool Ok() const { return m_Ok; }
  QString Elf() const { return m_Elf; }
  // The source folder the debug information names.
  QString Gone() const { return m_Gone; }
  QString Tree() const { return m_Dir.filePath(QStringLiteral("tree")); }
  QString Moved() const { return m_Dir.filePath(QStringLiteral("elsewhere/main.c")); }

  // Copies every file below `from` to the same place below `to`.
  static bool CopyTree(const QString& from, const QString& to)
  {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString target = to + "/" + QDir(from).relativeFilePath(file);
      if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
        return false;
    }
    return true;
  }

private:
  QTemporaryDir m_Dir;
  QString m_Elf;
  QString m_Gone;
  bool m_Ok = false;
};

}  // namespace tarsus::test
