// A place in the program's sources: file identifier, line and column. The
// file identifier is the string hash of the lower-cased path, so it can be
// computed without the store and written into location texts as a number.
#pragma once

#include "core/Types.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

struct CSrcLoc {
  U32 file = 0;    // 0 no file, 0xFFFFFFFF invalid
  U32 line = 0;    // from 1; 0 no line
  U32 column = 0;  // 0 when the line table gives none

  static constexpr U32 kInvalidFile = 0xFFFFFFFF;

  CSrcLoc() = default;
  CSrcLoc(U32 file, U32 line, U32 column = 0) : file(file), line(line), column(column) {}

  bool IsEmpty() const { return file == 0 && line == 0 && column == 0; }
  bool IsInvalid() const { return file == kInvalidFile; }
  // Neither empty nor invalid.
  bool IsUsable() const { return !IsEmpty() && !IsInvalid(); }
  bool SameLine(const CSrcLoc& other) const { return file == other.file && line == other.line; }

  bool operator==(const CSrcLoc& other) const
  {
    return file == other.file && line == other.line && column == other.column;
  }
  bool operator!=(const CSrcLoc& other) const { return !(*this == other); }
  // By line, then column, then file.
  bool operator<(const CSrcLoc& other) const
  {
    if (line != other.line)
      return line < other.line;
    if (column != other.column)
      return column < other.column;
    return file < other.file;
  }

  // The identifier of a path: the same for every letter case of it, 0 for the empty path.
  static U32 FileIdOfPath(const QString& path);
  // "file:line[:column]": the file as a number in C notation, a file name
  // or a path the store knows; the line and column in C notation. The
  // empty location when the file is unknown or the line is no number; a
  // column that is no number counts as 0.
  static CSrcLoc FromFileLineText(const QString& text);
  // The symbol handle an expression names, or 0. Expressions live above the
  // store; the expression evaluator installs itself here.
  using SymbolHandleFn = std::function<U64(const QString& expression)>;  // ELF_SYM_HANDLE
  static void SetSymbolResolver(SymbolHandleFn resolver);
  // The source location of the symbol an expression names: an inline
  // expansion's call site, else the declaration, else its address's source.
  static CSrcLoc FromSymbol(const QString& text);
  // "file:line[:column]"; else the line of a hexadecimal address
  // (ElfApi::GetPcSrcLoc), else the location of the function holding it; else,
  // with symbols, the location of the symbol the text names. Empty when nothing
  // matches.
  static CSrcLoc FromText(const QString& text, bool symbols);
  // Decimal file number, line and column joined by ": ", which FromText reads back.
  static QString ToString(const CSrcLoc& loc);
  // The full path of the location's file in the store's file table.
  static QString GetFilePath(const CSrcLoc& loc);
  // "name:line": the file name without directories; empty for an empty or
  // invalid location and for a file the store has no path for.
  static QString GetDisplayText(const CSrcLoc& loc);
  // The comment-free text of the location's file, from the source window's
  // documents once it installs its reader (see SourceText.h).
  static QString GetFileText(const CSrcLoc& loc, bool openIfNeeded);
  // The location's line of that text, without its line end; empty when the
  // line does not exist.
  static QString GetTextLine(const CSrcLoc& loc);
  // Character offset of the location in its file's plain text (column 1 is
  // the line's first character); -1 when the line does not exist.
  static int GetTextOffset(const CSrcLoc& loc);
};

typedef QList<CSrcLoc> QSrcLocs;

// A location as the key of a line's addresses: only file and line count,
// the column travels with the stored key.
struct CSrcLineKey {
  CSrcLoc loc;

  CSrcLineKey() = default;
  explicit CSrcLineKey(const CSrcLoc& loc) : loc(loc) {}
  CSrcLineKey(U32 file, U32 line) : loc(file, line, 0) {}
  bool operator==(const CSrcLineKey& other) const { return loc.SameLine(other.loc); }
};

inline uint qHash(const CSrcLineKey& key, uint seed = 0)
{
  return ((key.loc.file + 713u) * 31u + key.loc.line) ^ seed;
}

Q_DECLARE_METATYPE(CSrcLoc)
