// Small text operations shared by every subsystem: quoting, C-string
// conversion, identifier tests, word splitting and wrapping, line-list editing.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QByteArray;

QString Quote(const QString& text);
QString QuoteIfNeeded(const QString& text);
QString Unquote(const QString& text);
QString Parenthesize(const QString& text);
// One CSV field as RFC 4180 wants it: quoted (inner quotes doubled) when
// forced or when it holds a comma, quote or line break.
QString CsvField(const QString& text, bool forceQuotes);

// Latin-1 form of a text for the C function modules. The pointer stays valid
// for the next 15 conversions on the same thread: pass it on at once.
const char* ToCString(const QString& text, bool nullIfEmpty = false);

// Decodes bytes with the locale codec unless a byte-order mark says otherwise.
QString DecodeText(const QByteArray& bytes);
// A source document's bytes: by its byte-order mark, else UTF-8 when the bytes
// are valid UTF-8, else Latin-1 (one character per byte, so that the text is
// written back as it was). utf8 tells which of the last two was taken.
QString DecodeSourceBytes(const QByteArray& bytes, bool* utf8 = nullptr);

bool IsIdentifier(const QString& text);
bool IsPlainSymbolExpression(const QString& text);
QString RemoveDelimited(const QString& text, const QString& delimiters);
int IndexOfAny(const QString& text, const QString& chars, int from);
QString RemoveControlChars(const QString& text);
QString StripNonAscii(const QString& text);
QString GetFirstWord(const QString& text);
QStringList SplitWords(const QString& text);
QStringList WrapText(const QString& text);
void SortCaseInsensitive(QStringList& list);
// Sorted without regard to case; of texts equal but for case the first kept.
void SortUniqueCaseInsensitive(QStringList& list);
void RemoveMatchingLines(QStringList& lines, const QStringList& patterns);
void IndentLines(QStringList& lines);
void PrependLines(QStringList& lines, const QStringList& head);
int FindMatchingBrace(const QString& text, int from);

// Frequency of each lower-case letter in English text, in percent.
const QHash<char, float>& GetLetterFrequencies();
