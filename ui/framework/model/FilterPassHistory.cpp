/*
 * Keeps recent filter results newest first, replacing any with the same key.
 */
#include "ui/framework/model/FilterPassHistory.h"

const std::vector<bool>* CFilterPassHistory::Find(const QString& key, size_t rows) const
{
  for (const auto& pass : m_Passes) {
    // A result over a different number of rows cannot be matched to the current rows by index.
    if (pass.first == key && pass.second.size() == rows)
      return &pass.second;
  }
  return nullptr;
}

void CFilterPassHistory::Add(const QString& key, std::vector<bool> turnedAway)
{
  for (auto it = m_Passes.begin(); it != m_Passes.end(); ++it) {
    if (it->first == key) {
      m_Passes.erase(it);
      break;
    }
  }
  m_Passes.emplace_front(key, std::move(turnedAway));
  while (m_Passes.size() > kPasses)
    m_Passes.pop_back();
}
