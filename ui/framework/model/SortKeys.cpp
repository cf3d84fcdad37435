/*
 * Stores one compact entry per row for a single column and answers comparisons from those entries
 * alone. Begin sizes the entry array, the Store methods each fill a slot, and Compare, HasOneKind
 * and GetAsciiPrefix read the slots back. A text's entry holds an offset, not a pointer, into a
 * buffer that grows at its end until End frees it, so growth that moves the buffer leaves earlier
 * entries valid.
 */
#include "ui/framework/model/SortKeys.h"

#include <cmath>
#include <cstring>

namespace {

// Doubles closer than this sort as equal; the single-precision constant.
const double kEqualLimit = static_cast<double>(1e-15f);

SortKeyOrder Order(bool less)
{
  return less ? SortKeyOrder::Less : SortKeyOrder::NotLess;
}

}  // namespace

void CSortKeys::Begin(int column, int rows)
{
  // Must precede the resize, which would otherwise keep the previous column's entries marked as
  // stored.
  End();
  m_Column = column;
  m_Entries.resize(static_cast<size_t>(rows > 0 ? rows : 0));
  // Room for short texts; pages are taken only as they fill.
  m_Ascii.reserve(m_Entries.size() * 16);
}

void CSortKeys::End()
{
  m_Column = -1;
  // Swapping with an empty temporary gives the memory back, where clear would keep the capacity.
  decltype(m_Entries)().swap(m_Entries);
  decltype(m_Ascii)().swap(m_Ascii);
  std::vector<QString>().swap(m_Texts);
}

CSortKeys::Entry* CSortKeys::Slot(int row)
{
  if (row < 0 || static_cast<size_t>(row) >= m_Entries.size())
    return nullptr;
  return &m_Entries[static_cast<size_t>(row)];
}

bool CSortKeys::IsStored(int row) const
{
  return row >= 0 && static_cast<size_t>(row) < m_Entries.size() && m_Entries[static_cast<size_t>(row)].Stored;
}

void CSortKeys::StoreText(int row, bool last, const QString& text)
{
  Entry* entry = Slot(row);
  if (!entry)
    return;
  *entry = Entry();
  entry->Stored = true;
  entry->Last = last;
  const QChar* chars = text.constData();
  const int size = text.size();
  bool ascii = true;
  for (int i = 0; i < size && ascii; ++i)
    ascii = chars[i].unicode() < 0x80;
  // One character of 0x80 or above sends the whole text to m_Texts, unfolded.
  if (!ascii) {
    entry->KeyKind = TextKey;
    entry->Offset = m_Texts.size();
    m_Texts.push_back(text);
    return;
  }
  entry->KeyKind = AsciiKey;
  entry->Offset = m_Ascii.size();
  entry->Length = static_cast<U32>(size);
  // Room for a few rows at once rather than a byte at a time.
  if (m_Ascii.capacity() < m_Ascii.size() + static_cast<size_t>(size))
    m_Ascii.reserve(2 * m_Ascii.capacity() + static_cast<size_t>(size) + 4096);
  const size_t at = m_Ascii.size();
  m_Ascii.resize(at + static_cast<size_t>(size));
  char* out = m_Ascii.data() + at;
  for (int i = 0; i < size; ++i) {
    const char c = static_cast<char>(chars[i].unicode());
    // Folding here lets Compare use memcmp. Lower case puts '_' (0x5F) before the letters; upper
    // case would put it after them.
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

void CSortKeys::StoreInt(int row, bool last, I64 value)
{
  if (Entry* entry = Slot(row)) {
    *entry = Entry();
    entry->Stored = true;
    entry->Last = last;
    entry->KeyKind = IntKey;
    entry->Int = value;
  }
}

void CSortKeys::StoreDouble(int row, bool last, double value)
{
  if (Entry* entry = Slot(row)) {
    *entry = Entry();
    entry->Stored = true;
    entry->Last = last;
    entry->KeyKind = DoubleKey;
    entry->Double = value;
  }
}

// The row counts as stored with kind NoKey: Compare can still place it by its last flag but
// decides nothing else, and HasOneKind fails on it.
void CSortKeys::StoreNone(int row, bool last)
{
  if (Entry* entry = Slot(row)) {
    *entry = Entry();
    entry->Stored = true;
    entry->Last = last;
  }
}

// A folded ASCII text compares like the text it came from.
QString CSortKeys::TextOf(const Entry& entry) const
{
  if (entry.KeyKind == TextKey)
    return m_Texts[entry.Offset];
  return QString::fromLatin1(m_Ascii.data() + entry.Offset, static_cast<int>(entry.Length));
}

SortKeyOrder CSortKeys::Compare(int left, int right, bool ascending) const
{
  if (!IsStored(left) || !IsStored(right))
    return SortKeyOrder::Undecided;
  const Entry& a = m_Entries[static_cast<size_t>(left)];
  const Entry& b = m_Entries[static_cast<size_t>(right)];
  // Checked before the kinds, so it also places rows without a value. If only b is kept last, the
  // answer is Less ascending and NotLess descending.
  if (a.Last != b.Last)
    return Order(ascending ? b.Last : a.Last);
  if (a.KeyKind == AsciiKey && b.KeyKind == AsciiKey) {
    // "ab" against "abc" is equal over two bytes, so the shorter length makes it Less.
    const int common = std::memcmp(m_Ascii.data() + a.Offset, m_Ascii.data() + b.Offset,
                                   a.Length < b.Length ? a.Length : b.Length);
    return Order(common != 0 ? common < 0 : a.Length < b.Length);
  }
  const bool textA = a.KeyKind == AsciiKey || a.KeyKind == TextKey;
  const bool textB = b.KeyKind == AsciiKey || b.KeyKind == TextKey;
  if (textA && textB)
    return Order(QString::compare(TextOf(a), TextOf(b), Qt::CaseInsensitive) < 0);
  if (a.KeyKind == IntKey && b.KeyKind == IntKey && a.Int != b.Int)
    return Order(a.Int < b.Int);
  // The negated test lets a NaN through, which then answers NotLess; a plain >= would leave it
  // undecided.
  if (a.KeyKind == DoubleKey && b.KeyKind == DoubleKey && !(std::fabs(a.Double - b.Double) < kEqualLimit))
    return Order(a.Double < b.Double);
  return SortKeyOrder::Undecided;
}

bool CSortKeys::HasOneKind(int rows) const
{
  if (rows <= 0 || static_cast<size_t>(rows) > m_Entries.size())
    return false;
  // Both text kinds count as one, since Compare decides every pair of them.
  auto group = [](Kind kind) { return kind == TextKey ? AsciiKey : kind; };
  const Kind first = group(m_Entries[0].KeyKind);
  if (first == NoKey)
    return false;
  for (size_t row = 0; row < static_cast<size_t>(rows); ++row) {
    const Entry& entry = m_Entries[row];
    if (!entry.Stored || group(entry.KeyKind) != first)
      return false;
  }
  return true;
}

bool CSortKeys::GetAsciiPrefix(int row, U64* high, U64* low, U32* length) const
{
  if (!IsStored(row) || m_Entries[static_cast<size_t>(row)].KeyKind != AsciiKey)
    return false;
  const Entry& entry = m_Entries[static_cast<size_t>(row)];
  U64 parts[2] = {0, 0};
  for (U32 i = 0; i < entry.Length && i < 16; ++i) {
    const U64 byte = static_cast<unsigned char>(m_Ascii[entry.Offset + i]);
    // The first byte lands in the top bits: "ab" gives high 0x6162000000000000 and low 0, and a
    // ninth byte would start low. Comparing the numbers therefore compares the bytes in order.
    parts[i / 8] |= byte << (8 * (7 - i % 8));
  }
  *high = parts[0];
  *low = parts[1];
  *length = entry.Length;
  return true;
}

bool CSortKeys::HasTextKeys() const
{
  return !m_Entries.empty() && (m_Entries[0].KeyKind == AsciiKey || m_Entries[0].KeyKind == TextKey);
}
