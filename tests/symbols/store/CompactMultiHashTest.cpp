// The line tables' multi-valued hash against QMultiHash: random inserts and
// removals of keys that collide, then every answer the store asks for.
#include "symbols/store/CompactMultiHash.h"
#include "symbols/store/SrcLoc.h"

#include <gtest/gtest.h>

#include <QMultiHash>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// What one run does: how many operations, how many distinct keys, and how
// often an operation removes a key instead of inserting a value.
struct Mix {
  int operations;
  U32 keys;
  int removePercent;
};

class CompactMultiHashMix : public testing::TestWithParam<Mix> {};

// Both tables' values of each key (newest first), read by iterating them.
template <typename Table>
std::map<U32, std::vector<U32>> ByIteration(const Table& table)
{
  std::map<U32, std::vector<U32>> out;
  U32 previous = 0;
  bool first = true;
  for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
    // A key's values come together.
    if (!first && previous != it.key()) {
      EXPECT_TRUE(out.find(it.key()) == out.end()) << it.key();
    }
    out[it.key()].push_back(it.value());
    previous = it.key();
    first = false;
  }
  return out;
}

TEST_P(CompactMultiHashMix, AnswersAsQMultiHash)
{
  const Mix mix = GetParam();
  std::mt19937 random(mix.operations * 31 + mix.keys);
  CompactMultiHash<U32, U32> ours;
  QMultiHash<U32, U32> theirs;
  for (int i = 0; i < mix.operations; ++i) {
    // Keys spaced like instruction addresses, values repeating.
    const U32 key = 0x1000 + 2 * (random() % mix.keys);
    if (static_cast<int>(random() % 100) < mix.removePercent) {
      ASSERT_EQ(ours.remove(key), theirs.remove(key));
    } else {
      const U32 value = random() % 7;
      ours.insert(key, value);
      theirs.insert(key, value);
    }
  }
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(ours.isEmpty(), theirs.isEmpty());
  for (U32 k = 0; k < mix.keys + 2; ++k) {
    const U32 key = 0x1000 + 2 * k;
    ASSERT_EQ(ours.contains(key), theirs.contains(key)) << key;
    EXPECT_EQ(ours.values(key), theirs.values(key)) << key;
    EXPECT_EQ(ours.value(key), theirs.value(key)) << key;
    EXPECT_EQ(ours.count(key), theirs.count(key)) << key;
    for (U32 value = 0; value < 8; ++value)
      EXPECT_EQ(ours.contains(key, value), theirs.contains(key, value)) << key << " " << value;
  }
  QList<U32> ourKeys = ours.uniqueKeys(), theirKeys = theirs.uniqueKeys();
  std::sort(ourKeys.begin(), ourKeys.end());
  std::sort(theirKeys.begin(), theirKeys.end());
  EXPECT_EQ(ourKeys, theirKeys);
  EXPECT_EQ(ByIteration(ours), ByIteration(theirs));
  ours.clear();
  EXPECT_TRUE(ours.isEmpty());
  EXPECT_FALSE(ours.contains(0x1000));
  EXPECT_TRUE(ours.constBegin() == ours.constEnd());
}

INSTANTIATE_TEST_SUITE_P(Mixes, CompactMultiHashMix,
                         testing::Values(Mix{0, 4, 0},          // empty
                                         Mix{1, 1, 0},          // one value
                                         Mix{200, 3, 0},        // long chains
                                         Mix{5000, 4000, 0},    // many keys: the key array grows
                                         Mix{5000, 40, 30},     // removed keys come back
                                         Mix{20000, 500, 60})); // mostly removals: the array fills with removed keys

// Each value's mark (the line tables' statement flag) stays with it through
// inserts, later marking, removals and the key array's growth, and leaves
// the values' answers as they are.
TEST(CompactMultiHash, MarksTravelWithTheirValues)
{
  std::mt19937 random(51);
  CompactMultiHash<U32, U32> ours;
  std::map<U32, std::vector<std::pair<U32, bool>>> reference;  // newest first
  const U32 keys = 300;
  for (int i = 0; i < 20000; ++i) {
    const U32 key = 0x1000 + 2 * (random() % keys);
    const U32 value = random() % 5;
    const int what = static_cast<int>(random() % 100);
    if (what < 5) {
      ours.remove(key);
      reference.erase(key);
    } else if (what < 30) {
      auto& chain = reference[key];
      auto found = std::find_if(chain.begin(), chain.end(), [&](const auto& e) { return e.first == value; });
      EXPECT_EQ(ours.mark(key, [&](U32 v) { return v == value; }), found != chain.end());
      if (found != chain.end())
        found->second = true;
      else if (chain.empty())
        reference.erase(key);
    } else {
      const bool mark = what < 50;
      ours.insert(key, value, mark);
      reference[key].insert(reference[key].begin(), {value, mark});
    }
  }
  size_t values = 0;
  for (const auto& r : reference) {
    std::vector<std::pair<U32, bool>> chain;
    ours.ForEachMarkedValue(r.first, [&](U32 v, bool marked) {
      chain.push_back({v, marked});
      return true;
    });
    EXPECT_EQ(chain, r.second) << r.first;
    QList<U32> plain;
    for (const auto& e : r.second)
      plain.append(e.first);
    EXPECT_EQ(ours.values(r.first), plain) << r.first;
    values += r.second.size();
  }
  EXPECT_EQ(static_cast<size_t>(ours.size()), values);
  std::map<U32, std::vector<std::pair<U32, bool>>> iterated;
  for (auto it = ours.constBegin(); it != ours.constEnd(); ++it)
    iterated[it.key()].push_back({it.value(), it.marked()});
  EXPECT_EQ(iterated, reference);
  // Stopping early: the first marked value only.
  for (const auto& r : reference) {
    int calls = 0;
    ours.ForEachMarkedValue(r.first, [&](U32, bool marked) {
      ++calls;
      return !marked;
    });
    const auto first = std::find_if(r.second.begin(), r.second.end(), [](const auto& e) { return e.second; });
    EXPECT_EQ(calls, first == r.second.end() ? int(r.second.size()) : int(first - r.second.begin()) + 1);
  }
  EXPECT_FALSE(ours.mark(0x9999, [](U32) { return true; }));
}

// A line key matches by file and line; the key keeps the column it was
// last entered with, as the store's tables show it.
TEST(CompactMultiHash, LineKeysMatchByFileAndLine)
{
  CompactMultiHash<CSrcLineKey, U32> table;
  table.insert(CSrcLineKey(CSrcLoc(5, 10, 3)), 0x100);
  table.insert(CSrcLineKey(CSrcLoc(5, 10, 7)), 0x104);
  table.insert(CSrcLineKey(CSrcLoc(6, 10, 7)), 0x108);
  EXPECT_EQ(table.values(CSrcLineKey(5, 10)), QList<U32>({0x104, 0x100}));
  EXPECT_EQ(table.count(CSrcLineKey(6, 10)), 1);
  EXPECT_FALSE(table.contains(CSrcLineKey(5, 11)));
  ASSERT_EQ(table.uniqueKeys().size(), 2);
  for (const CSrcLineKey& key : table.uniqueKeys())
    if (key.loc.file == 5) {
      EXPECT_EQ(key.loc.column, 7u);
    }
}

}  // namespace
