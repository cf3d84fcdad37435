// Path handling of our own: slashes, drive letters, relative paths, file and
// directory names, and whole-file reading and writing.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

QString NormalizeSlashes(const QString& path);
QString CleanPath(const QString& path);
QString GetDriveLetter(const QString& path);
bool IsRelativePath(const QString& path);
QString MakeRelativePath(const QString& path, const QString& baseDir);

QString GetFileName(const QString& path);
QString GetDirectory(const QString& path);
QString GetFileExtension(const QString& path);
// Where an export dialog proposes its file: the directory it stored last,
// else the user's home directory.
QString GetExportDirectory(const QString& stored);

bool FileExists(const QString& path);
bool CanCreateFile(const QString& path);
// A path an export may write to: not empty, and a file that exists or can be made.
bool IsUsableOutputPath(const QString& path);
QDateTime GetFileModificationTime(const QString& path);

// Only regular files are read, so a FIFO or device name never blocks the caller.
QByteArray ReadFileBytes(const QString& path, int maxBytes);
QString ReadTextFile(const QString& path);
// A source document as the source window reads it: regular files of at most
// maxBytes only, decoded by DecodeSourceBytes, line ends made "\n". Empty
// when the file cannot be read; no message.
QString ReadSourceDocument(const QString& path, qint64 maxBytes);
// True when the whole text reached the file; otherwise the file is left as it
// was and *error (when given) holds the reason.
bool WriteTextFile(const QString& path, const QString& text, bool windowsLineEnds, QString* error = nullptr);
