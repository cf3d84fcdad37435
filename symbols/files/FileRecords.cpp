// Motorola S-record and Intel HEX files: line records read into memory blocks.
#include "symbols/files/FileWorker.h"

#include "core/PathUtils.h"
#include "core/ProgressOutput.h"
#include "core/RangeSets.h"

#include <QFile>
#include <QtDebug>

#include <cctype>
#include <climits>

namespace KFile {

namespace {

// A line this long is no record; the rest of it is skipped unread.
const int kMaxLineLength = 1000000;

// Accepts both letter cases. The -1 for any other character is what makes HexValue fail.
int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The value of `digits` hex digits; false when one is no hex digit.
bool HexValue(const char* text, int digits, U32* value)
{
  // Eight digits fill a U32, and no caller asks for more. "1A" gives 1, then 1 * 16 + 10 = 26. On
  // a bad digit *value keeps what it held before.
  U32 v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0)
      return false;
    v = (v << 4) | static_cast<U32>(d);
  }
  *value = v;
  return true;
}

// The sum of the hex pairs of [from, to), or -1 when one is no pair of digits.
I64 PairSum(const char* line, int from, int to)
{
  I64 sum = 0;
  for (int i = from; i + 1 < to; i += 2) {
    U32 byte = 0;
    if (!HexValue(line + i, 2, &byte))
      return -1;
    sum += byte;
  }
  return sum;
}

// The result of HexValue is ignored because CheckSRecord or CheckHexRecord has already summed
// these pairs through PairSum, which fails on a bad digit. Call this only after such a check: a
// bad pair would silently become a zero byte.
QByteArray PairBytes(const char* text, int count)
{
  QByteArray bytes(count, '\0');
  for (int i = 0; i < count; ++i) {
    U32 byte = 0;
    HexValue(text + 2 * i, 2, &byte);
    bytes[i] = static_cast<char>(byte);
  }
  return bytes;
}

bool IsLineEnd(char c)
{
  return c == '\r' || c == '\n';
}

// The cast is needed because std::isspace is undefined for a negative char, which a byte above
// 0x7F can be.
bool IsSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// The count byte covers address, data and checksum; the checksum is the low byte of the inverted
// sum of all pairs before it. For S1050000ABCD82 the count 5 * 2 equals 14 - 4, and the sum 0x17D
// inverts to a low byte of 0x82.
bool CFileWorker::CheckSRecord(const char* line, int length)
{
  U32 count = 0, checksum = 0;
  if (length < 6 || !HexValue(line + 2, 2, &count) || !HexValue(line + length - 2, 2, &checksum))
    return false;
  if (count * 2 != static_cast<U32>(length - 4))
    return false;
  const I64 sum = PairSum(line, 2, length - 2);
  return sum >= 0 && (~static_cast<U32>(sum) & 0xFF) == checksum;
}

CMemBlock CFileWorker::ParseSRecord(const char* line, int length, U32* type, bool* valid)
{
  *type = 0;
  *valid = false;
  CMemBlock block;
  int addressDigits = 0;
  if (length >= 10 && line[0] == 'S' && CheckSRecord(line, length)) {
    switch (line[1]) {
      case '0': case '1': case '5': case '9': addressDigits = 4; break;
      case '2': case '8': addressDigits = 6; break;
      case '3': case '7': addressDigits = 8; break;
      default: break;  // S4, S6 and no digit at all
    }
  }
  // Six characters are neither address nor data: the S, the type digit, the count and the
  // checksum. In S1050000ABCD82, 14 - 4 - 6 leaves 4 digits, so 2 bytes. A record too short for
  // its type's address goes negative here and is discarded.
  const int dataDigits = length - addressDigits - 6;
  U32 address = 0;
  if (addressDigits == 0 || dataDigits < 0 || !HexValue(line + 4, addressDigits, &address)) {
    qWarning() << "Discarded invalid record in s-record file";
    return block;
  }
  *type = static_cast<U32>(line[1] - '0');
  *valid = true;
  block.address = block.virtualAddress = address;
  block.data = PairBytes(line + 4 + addressDigits, dataDigits / 2);
  block.size = static_cast<U32>(block.data.size());
  return block;
}

// Here the count covers the data alone, so 11 characters are left over: colon, count, offset, type
// and checksum. The checksum is the two's complement of the sum: for :020000040800F2 the pairs add
// up to 0x0E, and 0x100 - 0x0E is 0xF2.
bool CFileWorker::CheckHexRecord(const char* line, int length)
{
  U32 count = 0, checksum = 0;
  if (length < 11 || !HexValue(line + 1, 2, &count) || !HexValue(line + length - 2, 2, &checksum))
    return false;
  if (count * 2 != static_cast<U32>(length - 11))
    return false;
  const I64 sum = PairSum(line, 1, length - 2);
  return sum >= 0 && ((0u - static_cast<U32>(sum)) & 0xFF) == checksum;
}

// The caller keeps `base` from record to record: types 2 and 4 set it, and later data records add
// their offset to it. After :020000040800F2 it is 0x08000000, so a data record with offset 0x0100
// lands at 0x08000100. Types 3 and 5 are checked for their form but change neither base nor block.
CMemBlock CFileWorker::ParseHexRecord(const char* line, int length, U32* base, U32* type, bool* valid)
{
  *type = 0;
  *valid = false;
  CMemBlock block;
  U32 count = 0, offset = 0;
  const bool formed = length >= 11 && line[0] == ':' && line[7] == '0' && CheckHexRecord(line, length) &&
                      line[8] >= '0' && line[8] <= '5' && HexValue(line + 1, 2, &count) &&
                      HexValue(line + 3, 4, &offset);
  // A malformed line falls back to 0, whose case leaves `fits` false, so it is still discarded
  // below.
  const U32 t = formed ? static_cast<U32>(line[8] - '0') : 0;
  bool fits = formed;
  switch (t) {
    case 1: fits = formed && count == 0; break;
    case 2: case 4: fits = formed && count == 2 && offset == 0; break;
    case 3: case 5: fits = formed && count == 4 && offset == 0; break;
    default: break;
  }
  if (!fits) {
    qWarning() << "Discarded invalid record in intel hex file";
    return block;
  }
  *type = t;
  *valid = true;
  U32 value = 0;
  if (t == 0) {
    block.address = block.virtualAddress = offset + *base;
    block.data = PairBytes(line + 9, static_cast<int>(count));
    block.size = count;
  } else if (t == 2 && HexValue(line + 9, 4, &value)) {
    *base = value << 4;
  } else if (t == 4 && HexValue(line + 9, 4, &value)) {
    *base = value << 16;
  }
  return block;
}

// Carries on after a bad record and gives back only the first one's position; the caller decides
// what becomes of the blocks. That position counts from 0 and leaves out blank lines, which are
// skipped before lineCount grows.
QMemBlocks CFileWorker::ReadRecordFile(const QString& path, U32* corruptLine, bool* ended)
{
  *corruptLine = 0xFFFFFFFF;
  *ended = false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QMemBlocks();
  const qint64 fileSize = file.size();
  Progress::SetMessage("Reading File...");
  Progress::Start(0, ProgressInt(fileSize));
  const QString extension = GetFileExtension(path);
  const bool hex = extension == "hex";
  // S-record files need no record at their end.
  *ended = !hex;
  U32 base = 0, lineCount = 0;
  QMemBlocks blocks;

  // The bytes not yet taken start at `pending`, at file offset `consumed`.
  QByteArray pending;
  qint64 consumed = 0;
  bool atEnd = false, inLine = false, skipping = false;
  while (!atEnd || !pending.isEmpty()) {
    if (!atEnd) {
      const QByteArray piece = file.read(kPieceSize);
      // A short read marks the end. A file that is an exact multiple of kPieceSize needs one more,
      // empty read to get here.
      atEnd = piece.size() < kPieceSize;
      pending.append(piece);
    }
    int pos = 0;
    const int n = pending.size();
    while (pos < n) {
      // Blank lines, indentation and the second half of a \r\n pair are skipped together. A line
      // carried over from the last piece must not pass through here, as its start is already
      // found.
      if (!inLine) {
        while (pos < n && IsSpace(pending[pos]))
          ++pos;
        if (pos == n)
          break;
        inLine = true;
      }
      int end = pos;
      while (end < n && !IsLineEnd(pending[end]))
        ++end;
      if (end == n && !atEnd) {
        // The line goes on in the next piece, unless it is too long to be a record.
        if (end - pos > kMaxLineLength) {
          // Dropping the bytes keeps `pending` from growing with the line. inLine stays true, so
          // the next piece is searched for the line end at once.
          skipping = true;
          pos = end;
        }
        break;
      }
      bool valid = false;
      if (!skipping) {
        U32 type = 0;
        const char* text = pending.constData() + pos;
        const int length = end - pos;
        const CMemBlock block =
          hex ? ParseHexRecord(text, length, &base, &type, &valid) : ParseSRecord(text, length, &type, &valid);
        const bool carriesData = hex ? type == 0 : (type >= 1 && type <= 3);
        if (valid && carriesData && !block.data.isEmpty())
          blocks.append(block);
        if (valid && hex && type == 1)
          *ended = true;
      } else {
        qWarning() << "Discarded invalid record in" << (hex ? "intel hex file" : "s-record file");
      }
      if (!valid && *corruptLine == 0xFFFFFFFF)
        *corruptLine = lineCount;
      ++lineCount;
      skipping = false;
      inLine = false;
      pos = end;
      Progress::SetValue(ProgressInt(consumed + end));
    }
    // An unfinished line stays in `pending` from its first character, so a record split between
    // two pieces is parsed whole on the next round.
    consumed += pos;
    pending.remove(0, pos);
  }
  if (skipping) {  // an overlong last line without a line end
    qWarning() << "Discarded invalid record in" << (hex ? "intel hex file" : "s-record file");
    if (*corruptLine == 0xFFFFFFFF)
      *corruptLine = lineCount;
  }
  if (blocks.size() > 1)
    MergeMemBlocks(blocks);
  // Taken again from the bytes, so that size and data agree after the merge.
  for (CMemBlock& b : blocks)
    b.size = static_cast<U32>(b.data.size());
  file.close();
  Progress::SetValue(ProgressInt(fileSize));
  Progress::End();
  return blocks;
}

}  // namespace KFile
