// What the export tests hold their files against: a CSV file as Python's
// csv module reads it (strict), and the lines of the program's sources.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace tarsus::test {

// The rows as lists of fields, an empty list for an empty line.
inline QJsonArray ReadCsvWithPython(const QString& path)
{
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QStringLiteral("import csv, json, sys\n"
                                                     "with open(sys.argv[1], newline='') as f:\n"
                                                     "    json.dump(list(csv.reader(f, strict=True)), sys.stdout)\n"),
                path});
  python.waitForFinished(-1);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Line `line` of a source file, trimmed; empty when the file cannot be read.
inline std::string SourceLine(const std::string& path, unsigned line)
{
  static std::map<std::string, QStringList> files;
  auto it = files.find(path);
  if (it == files.end()) {
    QFile file(QString::fromStdString(path));
    QString text;
    if (file.open(QIODevice::ReadOnly))
      text = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    it = files.emplace(path, text.split(QLatin1Char('\n'))).first;
  }
  return line ? it->second.value(static_cast<int>(line) - 1).trimmed().toStdString() : std::string();
}

}  // namespace tarsus::test
