// Named constants that scripts define at run time (Script.DefineConst). The
// project owns the table, empties it when it closes, and installs it as the
// one the named-constant lookups (core/EnumTable.h) reach after their fixed
// rows. A name is defined once: defining it again gives its row the new
// value. Rows stay in place as the table grows, so a row pointer handed out
// stays valid until the table is emptied. GUI thread only.
#pragma once

#include "core/EnumTable.h"

#include <QByteArray>
#include <QString>

#include <deque>

class CDefinedConstants {
public:
  CDefinedConstants() = default;
  CDefinedConstants(const CDefinedConstants&) = delete;
  CDefinedConstants& operator=(const CDefinedConstants&) = delete;

  // The row of the name (compared without regard to case), made when new;
  // its position in the table.
  int Define(I64 value, const QString& name, const QString& text);
  // The first row whose name or display text is the text, without regard to
  // case; -1 for none.
  int Find(const QString& text) const;
  // Null out of range.
  const EnumRecord* Row(int index) const;
  int Count() const { return static_cast<int>(m_rows.size()); }
  void Clear();

private:
  std::deque<QByteArray> m_texts;  // the rows' names and display texts
  std::deque<EnumRecord> m_rows;
};
