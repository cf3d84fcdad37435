/*
 * Keeps run-time constants in two deques, one of rows and one of the UTF-8 bytes that the rows'
 * name and text pointers refer to.
 */
#include "core/DefinedConstants.h"

namespace {

bool SameConstantText(const QString& text, const char* s)
{
  return text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
}

}  // namespace

int CDefinedConstants::Define(I64 value, const QString& name, const QString& text)
{
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (SameConstantText(name, m_rows[i].name)) {
      m_rows[i].value = value;
      return static_cast<int>(i);
    }
  }
  // Appending to a deque leaves its elements in place, so storedName survives the second append. A
  // redefinition returns above and keeps the old display text.
  m_texts.push_back(name.toUtf8());
  const char* storedName = m_texts.back().constData();
  m_texts.push_back(text.toUtf8());
  m_rows.push_back({value, storedName, m_texts.back().constData()});
  return Count() - 1;
}

int CDefinedConstants::Find(const QString& text) const
{
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (SameConstantText(text, m_rows[i].text) || SameConstantText(text, m_rows[i].name))
      return static_cast<int>(i);
  }
  return -1;
}

const EnumRecord* CDefinedConstants::Row(int index) const
{
  return index >= 0 && index < Count() ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

void CDefinedConstants::Clear()
{
  // Rows go first, as they point into the texts.
  m_rows.clear();
  m_texts.clear();
}
