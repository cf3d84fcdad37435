// The word, expression or include-file name under a text position, tab
// columns, and line-ending detection and conversion of source texts.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

void GetWordBounds(const QString& line, int pos, int* start, int* length);
void GetExpressionBounds(const QString& line, int pos, int* start, int* length);
void GetIncludeFileBounds(const QString& line, int pos, int* start, int* length);

QString ExpandTabs(const QString& text, int tabWidth);
int VisualColumnToIndex(const QStringRef& line, int column, int tabWidth);

// A selection of the source editor: where it started (anchor), where the
// cursor is (end), x the column and y the line; block mode selects a
// rectangle of columns.
struct TEXT_SELECTION {
  bool blockMode = false;
  QPoint anchor;
  QPoint end;
};

// An ordered selection: start before end. In block mode the end line is one
// past the last line, as the painting and copying of a block want it.
struct TEXT_RANGE {
  int startCol = 0;
  int startLine = 0;
  int endCol = 0;
  int endLine = 0;
  bool operator==(const TEXT_RANGE& o) const
  {
    return startCol == o.startCol && startLine == o.startLine && endCol == o.endCol && endLine == o.endLine;
  }
};

// Stream mode takes a point with a negative coordinate (no selection yet)
// as (0, 0); block mode does not clamp.
TEXT_RANGE GetSelectionRange(const TEXT_SELECTION& selection);

// EOL_FORMAT_WIN, EOL_FORMAT_UNIX, EOL_FORMAT_MAC or EOL_FORMAT_NONE (mixed).
int DetectLineEndingFormat(const QString& text);
QString ConvertLineEndings(const QString& text, int eolFormat);
QList<int> GetLineFeedPositions(const QString& text);
