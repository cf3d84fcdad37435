// The text search behind the find dialog, without a widget: a pattern from
// the find text and its options, the display lines of documents (open in the
// source window or read from disk, with the inline assembly that the source
// editor shows), the next or previous match from a position through a list
// of documents wrapping round, and every match of a list. The dialog owns one
// CTextSearch and adds the status message, the history and the results window.
// GUI thread only.
#pragma once

#include "ui/dialogs/FindResult.h"

#include <QMap>
#include <QPoint>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// A document as the search sees it: one entry per display line of the source
// editor (source lines, and below an expanded line one per instruction).
struct DISPLAY_LINES {
  QStringList texts;
  QVector<int> sourceLines;  // per display line, its source line from 1
};

// Splits text at "\n" (empty parts are lines), replaces every tab by
// tabSpacing blanks (0 removes tabs; no tab stops) and after source line n
// appends one line per entry of asmLines[n]: the entry's text when withAsm is
// set, else an empty line, so that display lines stay aligned either way.
DISPLAY_LINES BuildDisplayLines(const QString& text, int tabSpacing, const QMap<int, QStringList>& asmLines,
                                bool withAsm);

// PREF_TAB_SPACING as the search applies it: 0 to 8.
int GetSearchTabSpacing();

class CTextSearch {
public:
  // LookIn values, the positions of the dialog's "Look in:" entries.
  enum { kCurrentDocument = 0, kAllOpenDocuments = 1, kCurrentProject = 2 };
  // The display lines of a path; the source window installs the answer
  // (ui/source links this library, not the reverse).
  using DocumentLinesFn = std::function<DISPLAY_LINES(const QString& path, bool withAsm)>;
  using ResultFn = std::function<void(const FindResult&)>;

  static void SetDocumentLinesSource(DocumentLinesFn source);
  // The installed source, else the file from disk without inline assembly.
  static DISPLAY_LINES GetDocumentLines(const QString& path, bool withAsm);
  // How many documents were read since the start (every visit reads afresh).
  static long long GetDocumentReadCount();

  // The state, named as the dialog's members.
  QString FindWhat;
  bool MatchCase = false;
  bool MatchWholeWord = false;
  bool SearchInlineAsmCode = false;
  bool UseRegexp = false;
  bool Backward = false;
  QStringList CurrentDocument;
  QStringList OpenDocuments;
  QStringList ProjectFiles;
  int LookIn = kCurrentDocument;
  int DocIndex = -1;
  QPoint SearchPos;

  void SetCurrentDocument(const QString& path) { CurrentDocument = QStringList{path}; }
  void SetOpenDocuments(const QStringList& paths) { OpenDocuments = paths; }
  // Duplicates removed, the first of each kept.
  void SetProjectFiles(const QStringList& paths);

  // CurrentDocument, OpenDocuments or ProjectFiles by LookIn; empty otherwise.
  QStringList GetDocumentList() const;
  // Wildcards (WildcardUnix) with UseRegexp, else the escaped text, in \b( )\b
  // with MatchWholeWord; case by MatchCase.
  QRegExp BuildRegExp() const;
  // From *pos (y clamped to the lines; x -1 backward: the line's end) the next
  // match, or backward the one starting before x. The match length (maybe 0)
  // with *pos on it; 0 and *pos unchanged when there is none.
  static int FindInDocument(const QRegExp& pattern, const QString& path, QPoint* pos, bool backward, bool withAsm);
  static int FindInLines(const QRegExp& pattern, const QStringList& lines, QPoint* pos, bool backward);
  // The next document of the list (upward both ways) from its start, or its
  // end when searching backward; nothing with an empty list.
  void NextDocument();
  // From DocIndex and SearchPos through the list, the start document visited
  // twice; the match length (DocIndex and SearchPos on it), 0 when none.
  int FindInDocuments();
  // A find next or previous from a cursor: DocIndex becomes the path's index
  // when the list holds it (exactly), else stays; then FindInDocuments.
  int FindFrom(const QString& path, const QPoint& cursorPos);
  // Every match of every document; the number of matches.
  static int FindAllInDocuments(const QRegExp& pattern, const QStringList& paths, bool withAsm, const ResultFn& sink);
  // Every match of each line, overlapping ones included.
  static int FindAllInLines(const QRegExp& pattern, const QString& path, const DISPLAY_LINES& lines,
                            const ResultFn& sink);
};
