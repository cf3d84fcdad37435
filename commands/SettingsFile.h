// Read access to a text file of setting lines, the project's user file: each
// line holds items "key=value" separated by ",". The object reads the file
// once and never writes it. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CSettingsFile {
public:
  // Reads the whole file; a missing or unreadable file gives no lines. A line
  // end at the end of the file gives a last, empty line.
  explicit CSettingsFile(const QString& path);

  QString GetFilePath() const { return m_filePath; }
  int GetLineCount() const { return m_lines.size(); }
  // Empty when the index is out of range.
  QString GetLine(int index) const;
  // The line becomes empty, for readers that must not see it; the other
  // lines keep their indices.
  void BlankLine(int index);
  // Every line beginning with the prefix (case-sensitive); all for an empty one.
  QStringList GetLines(const QString& prefix) const;
  // The first item of the line whose name (the text before its first "=",
  // trimmed) is the key, with case: its text between the first "=" and the
  // next "=" or the item's end, trimmed. Empty when there is none.
  QString GetValue(int index, const QString& key) const;

private:
  QString m_filePath;
  QStringList m_lines;
};

// One "key=value" item of a setting line.
struct SettingItem {
  QString key;
  QString value;
};
// The items of a line: cut at every "," outside double quotes, the key from
// the value at the first "=" (none: an empty value), both trimmed. A quoted
// value thus keeps the commas and equals signs it holds.
QList<SettingItem> SplitSettingItems(const QString& line);
// A value that SplitSettingItems gives back whole: in double quotes with
// its own quotes doubled, so that the commas, equals signs and quotes it
// holds stay inside it.
QString QuoteSettingValue(const QString& text);
// The reverse: a value in double quotes loses them and its doubled quotes
// become single; any other value loses one leading and one trailing quote,
// each where present, as lines written before quotes were doubled want.
QString UnquoteSettingValue(const QString& value);

// Whether a line can be a setting line that one of its readers takes: at
// most kMaxSettingLineLength characters of text (no control characters but
// tabs), its double quotes closed, and its first key, the whole line's
// quotes removed, one of `keys` (exact, with case).
enum : int { kMaxSettingLineLength = 65536 };
bool IsSettingLine(const QString& line, const QStringList& keys);

// Orders lines by their key (the text before the first "="), keeping the
// order of lines with equal keys.
void SortSettingLines(QStringList& lines);
