// The sort keys of one column's top-level rows, read once per sort: sorting
// a million rows compares each row about twenty times, and reading its text
// or value through the model at every comparison cost seconds. The proxy
// stores a row's key on its first comparison while the rows cannot change
// (a sort or a filter pass) and drops them all afterwards; a pair the keys
// do not decide (equal numbers, mixed kinds) goes back to the full
// comparison, so the order is the one the full comparison gives.
//
// Texts of ASCII letters alone are kept case-folded in one buffer and
// compared bytewise, which orders them as a case-insensitive compare of the
// texts does; other texts are kept whole. Plain data, GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/model/LargeAllocator.h"

#include <QString>

#include <vector>

// What a comparison of two keys found.
enum class SortKeyOrder { Less, NotLess, Undecided };

class CSortKeys {
public:
  // Starts an empty set for the rows of column.
  void Begin(int column, int rows);
  // Drops every key; nothing is stored until the next Begin.
  void End();
  bool IsActive() const { return m_Column >= 0; }
  int GetColumn() const { return m_Column; }
  // Whether row has a key; false outside the set.
  bool IsStored(int row) const;

  // A row's key: last, kept last in either order, and its text, number or
  // nothing (no value).
  void StoreText(int row, bool last, const QString& text);
  void StoreInt(int row, bool last, I64 value);
  void StoreDouble(int row, bool last, double value);
  void StoreNone(int row, bool last);

  // The proxy's lessThan of two stored rows of a plain model's column: a row
  // kept last goes last in either order (a descending sort swaps the
  // arguments), texts compare ignoring case, numbers of one kind by value;
  // equal numbers, mixed kinds and rows without a key are undecided.
  SortKeyOrder Compare(int left, int right, bool ascending) const;

  // For ranking every row: whether rows 0..rows-1 all have keys of one kind
  // (texts, integers or doubles), whether a row is kept last, and the first
  // sixteen bytes of a folded ASCII text as two big-endian numbers, zero
  // padded, with the text's length (false for other keys).
  bool HasOneKind(int rows) const;
  // Whether the first row's key is a text (of any kind when HasOneKind).
  bool HasTextKeys() const;
  bool IsLast(int row) const { return IsStored(row) && m_Entries[static_cast<size_t>(row)].Last; }
  bool GetAsciiPrefix(int row, U64* high, U64* low, U32* length) const;

private:
  enum Kind : U8 { NoKey, AsciiKey, TextKey, IntKey, DoubleKey };
  struct Entry {
    bool Stored = false;
    bool Last = false;
    Kind KeyKind = NoKey;
    U32 Length = 0;  // AsciiKey: bytes in m_Ascii
    union {
      U64 Offset = 0;  // AsciiKey: into m_Ascii; TextKey: into m_Texts
      I64 Int;
      double Double;
    };
  };
  Entry* Slot(int row);
  QString TextOf(const Entry& entry) const;

  int m_Column = -1;
  std::vector<Entry, CLargeAllocator<Entry>> m_Entries;
  std::vector<char, CLargeAllocator<char>> m_Ascii;
  std::vector<QString> m_Texts;
};
