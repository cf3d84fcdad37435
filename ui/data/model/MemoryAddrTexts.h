// The memory window's address texts: the address box's history, the last
// ten texts, newest first, each once, hexadecimal numbers upper-cased so
// that "0x2000abcd" and "0x2000ABCD" are one entry; and the address the
// user file keeps for each window.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

constexpr int kMaxMemoryAddrHistory = 10;

// A hexadecimal text upper-cased, its lower-case "0x" kept; other texts as
// given.
QString MemoryAddrBoxText(const QString& text);

// The history with the text put first, once.
QStringList MemoryAddrHistoryWith(QStringList items, const QString& text);

// The user file's address: hexadecimal digits, "0x" or not, within 32 bits.
bool ParseMemoryEditorAddress(const QString& text, U32* address);
