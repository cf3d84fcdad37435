// The change marks of one table model's items (or of a memory view's
// bytes, by address), kept by item id: the read
// state of an item's value (0 not read, 1 read and current, 2 read
// requested), the low 32 bits of the value last compared, and the change
// age that colours it (1 changed at the last read, 2 and 3 one and two steps
// ago, 4 and more no colour, 0 or none never compared). The engine's halt,
// step, resume, reset and write events and the reads feed it; it answers
// per item. It also records the rows read since the read states were last
// cleared, so that a change of many rows needs to visit those rows alone.
//
// Plain data, no view and no widget: a table model (CTableModel) owns it and
// serves it as its roles 35, 36 and 49; the window decides which rows are
// shown and paints. The memory view keeps only ages, by byte. GUI thread
// only.
#pragma once

#include "core/Types.h"
#include "device/DeviceEnums.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>

#include <optional>

// The three marks of an item.
enum class ChangeMark { PrevValue, ChangeAge, ReadState };

class CChangeMarks {
public:
  // ---- Events ----
  // A halt, a reset, a write to target memory: every value counts as unread.
  void ClearReadStates();
  // A step: a shown owner ages every mark by one, a hidden one forgets
  // them (it would age marks it never showed); every value counts as unread.
  void OnStep(bool shown);
  // A resume in mode 0 ages every mark past the last coloured age, so no
  // change colour stays while the target runs; other modes keep them.
  void OnResume(RESUME_MODES mode);
  // Nothing read or compared yet (a reset, a disconnect).
  void Invalidate();
  // Nothing compared yet; the read states stay.
  void InvalidateValues();
  // Every age grows by one, 255 wrapping to 0.
  void AgeAll();
  // Every age below last grows by one; last and beyond stay (no wrap), for
  // an owner that forgets the uncoloured ages itself.
  void AgeAllUpTo(U8 last);
  // The ages of at least age are forgotten (their items never compared).
  void ForgetAgesFrom(U8 age);
  // Reads asked for and never completed (their rows scrolled away) are
  // asked for again.
  void DropRequestedReads();

  // ---- Reads ----
  void OnReadRequested(U64 id);
  void OnReadDone(U64 id);
  // Compares a value read since the read states were last cleared with the
  // previous one: the first comparison, and the first after the age was
  // forgotten, give age 4; a different low 32 bits give age 1 and become
  // the previous value. A negative value is no value; an unread item is
  // not compared.
  void CompareValue(U64 id, I64 value);

  // ---- Per item ----
  bool IsRead(U64 id) const;
  // 0 when never compared.
  U8 GetChangeAge(U64 id) const;
  // Every item's change age, by id.
  const QHash<U64, U8>& GetChangeAges() const { return m_ChangeAges; }
  // None when the item has no entry; 8-bit marks answer their byte.
  std::optional<U32> Get(ChangeMark mark, U64 id) const;
  // 8-bit marks keep the low byte.
  void Set(ChangeMark mark, U64 id, U32 value);
  void Remove(ChangeMark mark, U64 id);
  // Every mark of the item.
  void Forget(U64 id);
  // Clearing the read states also restarts the record of rows read.
  void Clear(ChangeMark mark);
  // Removes the entries equal to value (8-bit marks: its low byte).
  void RemoveEqual(ChangeMark mark, U32 value);

  // ---- Rows read since the read states were last cleared ----
  // Records the row of an index asked to read or read (its column 0).
  void NoteReadRow(const QModelIndex& index);
  // The recorded rows, in column 0; false when the record cannot be
  // trusted: it grew past its bound, or a row it holds was removed (the
  // model was rebuilt). Clearing the read states trusts it again.
  bool GetReadRows(QList<QModelIndex>* rows) const;

private:
  QHash<U64, U8>* GetByteStore(ChangeMark mark);
  const QHash<U64, U8>* GetByteStore(ChangeMark mark) const;

  QHash<U64, U32> m_PrevValues;
  QHash<U64, U8> m_ChangeAges;
  QHash<U64, U8> m_ReadStates;
  QSet<QPersistentModelIndex> m_ReadRows;
  bool m_ReadRowsKnown = true;
};
