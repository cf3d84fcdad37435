// The record of one source file of the loaded program: its number, code
// range and statistics, names and paths, whether it exists, and the
// document state the source window keeps for it. A plain value; the source
// files window keeps one per row, the source window one per loaded
// document, which it writes to the user file as an "OpenDocument" item.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class CSrcFile {
public:
  // Identifiers of the user-file settings; any other name is kUnknownSetting.
  enum { kOpenDocument = 0, kFilePath = 1, kLine = 2, kUnknownSetting = 3 };

  CSrcFile() = default;
  // Exists, names and code statistics from the path; an empty path gives the default record.
  explicit CSrcFile(const QString& path);
  // The file number of a path's document, for the source window and its
  // editor alike: the store's number when the store knows the file by that
  // very path (any letter case), else the number of the path itself, so
  // that two files of one name in two directories never share a number.
  // (A record's own number and statistics also follow a file found by name.)
  static U32 GetDocumentKey(const QString& path);

  // The default record's range (0xFFFFFFFF to 0) is no code either.
  bool HasCode() const { return startAddr != endAddr && startAddr != 0xFFFFFFFF; }
  // "compiled" (exists, has code), "included" (exists, no code) or "missing".
  QString GetStatusText() const;
  // Fills the shared tool tip (title: the file name; rows "Type", "Status",
  // "Lines" while open, "Size" and "Instructions" when it has code) and
  // returns its title.
  QString GetToolTip() const;
  // The line count of the file's document while the source window has it open, else 0.
  U32 GetDocLineCount() const;
  // The source window answers for its open documents: the line count of the
  // document of the path, or 0 when it has none open.
  using DocLineCountFn = std::function<U32(const QString& path)>;
  static void SetDocLineCountSource(DocLineCountFn source);

  static QStringList GetUserSettingNames();
  static QString GetUserSettingName(int id);
  static int GetUserSettingId(const QString& name);
  QString GetUserSettingValueStr(const QString& name) const;
  // "FilePath" and "Line" change the path and slider position and give
  // true; any other name changes nothing.
  bool SetUserSetting(const QString& name, const QString& value);
  // OpenDocument="name", FilePath="path", Line=n
  QString WriteUserSettings() const;
  // The number of settings taken; 0 for a line that is no "OpenDocument" item.
  int ReadUserSettings(const QString& line);

  U32 fileNo = 0;         // the store's number; the source window's document key
  U32 lineCount = 0;      // lines of the document as last shown
  U32 hash = 0;           // of the file's bytes as read
  U32 startAddr = 0xFFFFFFFF;
  U32 endAddr = 0;        // exclusive; 0 when it would pass 0xFFFFFFFF
  U32 codeSize = 0;
  U32 instCount = 0;
  U32 srcLocCount = 0;
  U32 eolFormat = 1;      // EOL_FORMATS; 3 for mixed line ends
  I32 sliderPos = 0;      // the vertical scroll value to restore
  QList<int> lineFeedPositions;  // of the text; the first entry -1
  QPoint cursorTextPos;   // column and line, both from 0
  QString fileType;       // the suffix's type description, lower case
  QString suffix;         // lower case
  QString text;           // line ends turned into "\n"
  QString plainText;      // the text with comments blanked
  QString fileName;
  QString knownFileName;  // the name the debug information knows the file by
  QString path;
  QString cleanedPath;
  QString headerSymbol;   // the header bar's selections
  QString headerScope;
  QString unreadReason;   // the text shown for a file that exists but was not read
  bool exists = false;
  bool unsaved = false;
  bool utf8 = true;       // the bytes read were UTF-8; else written back as Latin-1
};

typedef QList<CSrcFile> QSrcFiles;
