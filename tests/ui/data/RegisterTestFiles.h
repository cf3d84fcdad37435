// The register description files the register tests write into their
// temporary directories.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tarsus::test {

// The file's path; a file that cannot be written fails the test.
inline QString WriteDescriptionFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
  return path;
}

}  // namespace tarsus::test
