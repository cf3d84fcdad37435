/*
 * Keeps three hashes by item id and turns successive reads into change ages. A finished read marks
 * the item as read, and only then does CompareValue check its value against the previous one and
 * set the age. Steps and resumes then raise the ages, while clearing the read states makes items
 * wait for a new read before they are compared again. Separately, a bounded set of rows read lets
 * the owner limit its visits, until that set overflows or loses a row.
 */
#include "ui/framework/model/ChangeMarks.h"

#include "core/HashErase.h"

namespace {

constexpr U8 kNotRead = 0;
constexpr U8 kRead = 1;
constexpr U8 kReadRequested = 2;
// The age of a value compared first, and of one unchanged for three steps:
// no change colour.
constexpr U8 kAgeUnchanged = 4;
// A resume in mode 0 ages the marks this often, past the last coloured age.
constexpr int kAgingsOnResume = 3;
// Beyond this many rows read since the read states were cleared the record
// is dropped rather than kept larger; a change then visits every row.
constexpr int kMaxReadRows = 65536;

}  // namespace

// ---- Events ----

void CChangeMarks::ClearReadStates()
{
  Clear(ChangeMark::ReadState);
}

void CChangeMarks::OnStep(bool shown)
{
  if (shown)
    AgeAll();
  else
    Clear(ChangeMark::ChangeAge);
  ClearReadStates();
}

void CChangeMarks::OnResume(RESUME_MODES mode)
{
  if (mode != GO_USER)
    return;
  // Three agings take the youngest coloured age, 1, to 4, the first without colour; 2 and 3 end at
  // 5 and 6.
  for (int i = 0; i < kAgingsOnResume; ++i)
    AgeAll();
}

void CChangeMarks::Invalidate()
{
  Clear(ChangeMark::PrevValue);
  Clear(ChangeMark::ChangeAge);
  Clear(ChangeMark::ReadState);
}

void CChangeMarks::InvalidateValues()
{
  Clear(ChangeMark::PrevValue);
  Clear(ChangeMark::ChangeAge);
}

void CChangeMarks::AgeAll()
{
  // An age that wraps from 255 to 0 reads as never compared, so the next comparison gives it age
  // 4, still without colour.
  for (auto it = m_ChangeAges.begin(); it != m_ChangeAges.end(); ++it)
    it.value() = static_cast<U8>(it.value() + 1);
}

void CChangeMarks::AgeAllUpTo(U8 last)
{
  for (auto it = m_ChangeAges.begin(); it != m_ChangeAges.end(); ++it)
    if (it.value() < last)
      ++it.value();
}

void CChangeMarks::ForgetAgesFrom(U8 age)
{
  // Erasing invalidates the iterator, so the loop continues from the one erase returns.
  for (auto it = m_ChangeAges.begin(); it != m_ChangeAges.end();)
    it = it.value() >= age ? m_ChangeAges.erase(it) : std::next(it);
}

void CChangeMarks::DropRequestedReads()
{
  RemoveEqual(ChangeMark::ReadState, kReadRequested);
}

// ---- Reads ----

void CChangeMarks::OnReadRequested(U64 id)
{
  m_ReadStates.insert(id, kReadRequested);
}

void CChangeMarks::OnReadDone(U64 id)
{
  m_ReadStates.insert(id, kRead);
}

void CChangeMarks::CompareValue(U64 id, I64 value)
{
  // OnReadDone must come before this call, or the value is ignored.
  if (!IsRead(id) || value < 0)
    return;
  // Values that differ only above bit 31 count as equal: 0x100000005 and 5 both compare as 5.
  const U32 low = static_cast<U32>(value);
  const auto previous = m_PrevValues.constFind(id);
  if (previous == m_PrevValues.constEnd()) {
    m_ChangeAges.insert(id, kAgeUnchanged);
    m_PrevValues.insert(id, low);
  } else if (GetChangeAge(id) == 0) {
    m_ChangeAges.insert(id, kAgeUnchanged);
  } else if (previous.value() != low) {
    // An equal value reaches no branch, so its age stays as the steps left it.
    m_ChangeAges.insert(id, 1);
    m_PrevValues.insert(id, low);
  }
}

// ---- Per item ----

bool CChangeMarks::IsRead(U64 id) const
{
  return m_ReadStates.value(id, kNotRead) == kRead;
}

U8 CChangeMarks::GetChangeAge(U64 id) const
{
  return m_ChangeAges.value(id, 0);
}

QHash<U64, U8>* CChangeMarks::GetByteStore(ChangeMark mark)
{
  // Casting const away is allowed because this overload is called on a non-const object.
  return const_cast<QHash<U64, U8>*>(static_cast<const CChangeMarks*>(this)->GetByteStore(mark));
}

const QHash<U64, U8>* CChangeMarks::GetByteStore(ChangeMark mark) const
{
  switch (mark) {
  case ChangeMark::ChangeAge:
    return &m_ChangeAges;
  case ChangeMark::ReadState:
    return &m_ReadStates;
  // Previous values are 32 bits wide and have no byte store. Callers handle that mark first, since
  // they use the result without a null check.
  default:
    return nullptr;
  }
}

std::optional<U32> CChangeMarks::Get(ChangeMark mark, U64 id) const
{
  if (mark == ChangeMark::PrevValue) {
    const auto it = m_PrevValues.constFind(id);
    return it == m_PrevValues.constEnd() ? std::nullopt : std::optional<U32>(it.value());
  }
  const QHash<U64, U8>* store = GetByteStore(mark);
  const auto it = store->constFind(id);
  return it == store->constEnd() ? std::nullopt : std::optional<U32>(it.value());
}

void CChangeMarks::Set(ChangeMark mark, U64 id, U32 value)
{
  if (mark == ChangeMark::PrevValue)
    m_PrevValues.insert(id, value);
  else
    GetByteStore(mark)->insert(id, static_cast<U8>(value));
}

void CChangeMarks::Remove(ChangeMark mark, U64 id)
{
  if (mark == ChangeMark::PrevValue)
    m_PrevValues.remove(id);
  else
    GetByteStore(mark)->remove(id);
}

void CChangeMarks::Forget(U64 id)
{
  m_PrevValues.remove(id);
  m_ChangeAges.remove(id);
  m_ReadStates.remove(id);
}

void CChangeMarks::Clear(ChangeMark mark)
{
  if (mark == ChangeMark::PrevValue) {
    m_PrevValues.clear();
    return;
  }
  GetByteStore(mark)->clear();
  // The row record describes the read states, so it is emptied and made valid again together with
  // them.
  if (mark == ChangeMark::ReadState) {
    m_ReadRows.clear();
    m_ReadRowsKnown = true;
  }
}

void CChangeMarks::RemoveEqual(ChangeMark mark, U32 value)
{
  if (mark == ChangeMark::PrevValue)
    EraseHashValues(m_PrevValues, value);
  else
    EraseHashValues(*GetByteStore(mark), static_cast<U8>(value));
}

// ---- Rows read ----

void CChangeMarks::NoteReadRow(const QModelIndex& index)
{
  if (!m_ReadRowsKnown || !index.isValid())
    return;
  // Once the record is dropped, later rows are ignored until the read states are cleared.
  if (m_ReadRows.size() >= kMaxReadRows) {
    m_ReadRows.clear();
    m_ReadRowsKnown = false;
    return;
  }
  // Using column 0 gives cells of one row a single entry, and the persistent index follows the row
  // when others are inserted or moved.
  m_ReadRows.insert(QPersistentModelIndex(index.sibling(index.row(), 0)));
}

bool CChangeMarks::GetReadRows(QList<QModelIndex>* rows) const
{
  rows->clear();
  if (!m_ReadRowsKnown)
    return false;
  rows->reserve(m_ReadRows.size());
  for (const QPersistentModelIndex& row : m_ReadRows) {
    if (!row.isValid()) {
      // A partial list is emptied, so that the caller does not take it for the full set.
      rows->clear();
      return false;
    }
    rows->append(row);
  }
  return true;
}
