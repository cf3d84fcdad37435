// The word, expression or include-file name under a text position, tab
// columns, and line-ending detection and conversion of source texts.
#pragma once

#include <QList>
#include <QString>

void GetWordBounds(const QString& line, int pos, int* start, int* length);
void GetExpressionBounds(const QString& line, int pos, int* start, int* length);
void GetIncludeFileBounds(const QString& line, int pos, int* start, int* length);

QString ExpandTabs(const QString& text, int tabWidth);
int VisualColumnToIndex(const QStringRef& line, int column, int tabWidth);

// EOL_FORMAT_WIN, EOL_FORMAT_UNIX, EOL_FORMAT_MAC or EOL_FORMAT_NONE (mixed).
int DetectLineEndingFormat(const QString& text);
QString ConvertLineEndings(const QString& text, int eolFormat);
QList<int> GetLineFeedPositions(const QString& text);
