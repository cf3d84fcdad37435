// The memory window's clipboard: every copy carries the raw bytes beside
// its text, and a paste prefers those bytes to the characters of a text,
// so that a copy pasted back writes what was copied.
#pragma once

#include <QByteArray>
#include <QString>

// The copy's text (none when null) and bytes on the clipboard, announced
// with the format's name.
void SetMemoryClipboard(const QString& text, const QByteArray& bytes, const char* formatName);
// The format a paste takes: the raw bytes, else plain text; empty with a
// warning when the clipboard holds neither, and empty without one when it
// holds nothing.
QString MemoryPasteFormat();
// The clipboard's bytes of the format.
QByteArray MemoryClipboardBytes(const QString& format);
