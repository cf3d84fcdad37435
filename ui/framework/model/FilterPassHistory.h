// The rows each of the last few filter passes turned away, by the filters
// they ran with: taking back a typed character returns to the filters of an
// earlier pass, whose answer then needs no row read again. The owner clears
// it whenever the rows or their texts change. Plain data, GUI thread only.
#pragma once

#include <QString>

#include <deque>
#include <utility>
#include <vector>

class CFilterPassHistory {
public:
  static constexpr size_t kPasses = 8;

  // The rows turned away by the pass whose filters read as key, over rows
  // rows; null when no kept pass had them.
  const std::vector<bool>* Find(const QString& key, size_t rows) const;
  // Keeps a pass as the latest, in place of an older one with the same key;
  // the oldest goes beyond kPasses.
  void Add(const QString& key, std::vector<bool> turnedAway);
  void Clear() { m_Passes.clear(); }
  size_t GetCount() const { return m_Passes.size(); }

private:
  std::deque<std::pair<QString, std::vector<bool>>> m_Passes;
};
