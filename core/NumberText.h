// Numbers as text: hexadecimal (optionally in blocks of four digits), decimal
// with thousands blocks, binary, bit ranges, address spans and byte strings.
// The parsers remove the same block separators again.
#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// Block separators, one per number kind; the preference handler sets them.
QChar GetHexBlockSeparator();
QChar GetDecBlockSeparator();
QChar GetBinBlockSeparator();
void SetHexBlockSeparator(QChar c);
void SetDecBlockSeparator(QChar c);
void SetBinBlockSeparator(QChar c);
// The character of a separator preference choice: 0 half space (U+2008),
// 1 blank, 2 ",", 3 ":"; anything else the half space.
QChar BlockSeparatorForChoice(int choice);

// Where FormatHex reads the preference "Divide big hexadecimal numbers into
// blocks" at every call; the preference table installs it. Without a reader
// the preference's default (on) holds.
typedef bool (*HEX_BLOCKS_PREF_READER)();
void SetHexBlocksPrefReader(HEX_BLOCKS_PREF_READER reader);

// The hexadecimal formatter of all windows; blocks only when allowBlocks and
// the block preference is on.
QString FormatHex(U64 value, int digits, bool prefix0x, bool allowBlocks);
QString FormatHexEx(U64 value, int digits, bool prefix0x, bool blocks);
// C text in a buffer of the calling thread, valid until its next call there.
const char* FormatHexC(U64 value, int digits, bool prefix0x);
// Unknown nibbles (mask bits 0) show as "X"; a partly known nibble gives "".
QString FormatHexWithMask(U64 value, U64 mask, bool prefix0x, bool allowBlocks);
QString FormatAddrSpan(U64 first, U64 last);
QString FormatBytesHex(const QByteArray& bytes);

// A null separator means the decimal block separator.
QString FormatDecimalInt(int value, bool blocks, QChar separator = QChar());
QString FormatDecimalUInt(U32 value, bool blocks, QChar separator = QChar());
QString FormatDecimalI64(I64 value, bool blocks, QChar separator = QChar());
QString FormatDecimalU64(U64 value, bool blocks, QChar separator = QChar());
QString FormatDecimalDouble(double value, QChar separator = QChar());

QString FormatBinary(U64 value, U32 digits, bool prefix, int blockSize);
QString FormatBitRange(U32 lsb, int width);
