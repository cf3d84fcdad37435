// A multi-valued hash for the store's two line tables, which hold a value
// for nearly every line record of a program: the values of all keys sit in
// one array, each key's chained newest first, and the keys in one
// open-addressed array, instead of a heap node per value. It answers as
// QMultiHash does for the operations the store uses: the values of a key
// come newest first, value() gives the newest, and an iteration visits each
// key's values together (the order of the keys is not defined).
//
// Each value carries one mark bit of the caller's meaning, kept in its link
// to the next older value, so a table holds at most 2^31 - 1 values.
//
// Removing a key leaves its values' slots unused until clear().
#pragma once

#include "core/PrefaultMemory.h"
#include "core/Types.h"

#include <QHashFunctions>
#include <QList>

#include <vector>

template <typename Key, typename T>
class CompactMultiHash {
  static constexpr U32 kEmpty = 0;
  static constexpr U32 kRemoved = 0xFFFFFFFF;
  static constexpr U32 kMark = 0x80000000u;

  struct Slot {
    Key key;
    U32 head;  // kEmpty, kRemoved, or 1 + the newest value's index
  };
  struct Node {
    T value;
    U32 link;  // the mark, and 1 + the next older value's index (0 after the oldest)

    U32 Next() const { return link & ~kMark; }
    bool Marked() const { return (link & kMark) != 0; }
  };

public:
  class const_iterator {
  public:
    const Key& key() const { return owner_->slots_[slot_].key; }
    const T& value() const { return owner_->nodes_[node_].value; }
    bool marked() const { return owner_->nodes_[node_].Marked(); }
    const T& operator*() const { return value(); }
    const_iterator& operator++()
    {
      const U32 next = owner_->nodes_[node_].Next();
      if (next != 0)
        node_ = next - 1;
      else
        SeekKey(slot_ + 1);
      return *this;
    }
    bool operator==(const const_iterator& other) const { return slot_ == other.slot_ && node_ == other.node_; }
    bool operator!=(const const_iterator& other) const { return !(*this == other); }

  private:
    friend class CompactMultiHash;
    const_iterator(const CompactMultiHash* owner, size_t slot) : owner_(owner) { SeekKey(slot); }
    void SeekKey(size_t slot)
    {
      slot_ = slot;
      while (slot_ < owner_->slots_.size() && !IsLive(owner_->slots_[slot_].head))
        ++slot_;
      node_ = slot_ < owner_->slots_.size() ? owner_->slots_[slot_].head - 1 : 0;
    }

    const CompactMultiHash* owner_;
    size_t slot_ = 0;
    U32 node_ = 0;
  };

  // Room for n values without moving them.
  void reserve(int n)
  {
    if (n > 0)
      nodes_.reserve(static_cast<size_t>(n));
  }

  // Room for n keys without growing the key array. Each growth rehashes
  // the keys and moves them within their clusters: the order of iteration
  // depends on it, not on the set of keys.
  void reserveKeys(int n)
  {
    if (n <= 0 || !slots_.empty())
      return;
    size_t size = 16;
    while ((static_cast<size_t>(n) + 1) * 10 > size * 7)
      size *= 2;
    slots_.assign(size, Slot{Key(), kEmpty});
  }

  void insert(const Key& key, const T& value, bool mark = false)
  {
    if ((used_ + 1) * 10 > slots_.size() * 7)
      Grow();
    Slot& s = slots_[Probe(key)];
    if (!IsLive(s.head)) {
      if (s.head == kEmpty)
        ++used_;
      s.head = kEmpty;
      ++keys_;
    }
    // The key keeps the spelling it was last entered with, as the newest
    // node of a QMultiHash does.
    s.key = key;
    nodes_.push_back(Node{value, s.head | (mark ? kMark : 0)});
    s.head = static_cast<U32>(nodes_.size());
    ++values_;
  }

  // Asks the processor for the key's home slot ahead of its lookup: in a
  // table this large nearly every probe misses the cache.
  void prefetch(const Key& key) const
  {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[Home(key)]);
  }

  bool contains(const Key& key) const { return Head(key) != kEmpty; }
  bool contains(const Key& key, const T& value) const
  {
    bool found = false;
    ForEachValue(key, [&](const T& v) {
      found = v == value;
      return !found;
    });
    return found;
  }
  int count(const Key& key) const
  {
    int n = 0;
    ForEachValue(key, [&](const T&) {
      ++n;
      return true;
    });
    return n;
  }
  // The newest value; T() when the key has none.
  T value(const Key& key) const
  {
    const U32 head = Head(key);
    return head != kEmpty ? nodes_[head - 1].value : T();
  }
  QList<T> values(const Key& key) const
  {
    QList<T> out;
    ForEachValue(key, [&](const T& v) {
      out.append(v);
      return true;
    });
    return out;
  }
  // Calls f with each value of the key, newest first, while it returns true.
  template <typename F>
  void ForEachValue(const Key& key, F f) const
  {
    for (U32 i = Head(key); i != kEmpty; i = nodes_[i - 1].Next())
      if (!f(nodes_[i - 1].value))
        return;
  }
  // The same with each value's mark: f(value, marked).
  template <typename F>
  void ForEachMarkedValue(const Key& key, F f) const
  {
    for (U32 i = Head(key); i != kEmpty; i = nodes_[i - 1].Next())
      if (!f(nodes_[i - 1].value, nodes_[i - 1].Marked()))
        return;
  }
  // Marks the newest value of the key that match accepts; false when none does.
  template <typename F>
  bool mark(const Key& key, F match)
  {
    for (U32 i = Head(key); i != kEmpty; i = nodes_[i - 1].Next()) {
      if (match(nodes_[i - 1].value)) {
        nodes_[i - 1].link |= kMark;
        return true;
      }
    }
    return false;
  }

  // Removes every value of the key; the number removed.
  int remove(const Key& key)
  {
    if (slots_.empty())
      return 0;
    Slot& s = slots_[Probe(key)];
    if (!IsLive(s.head))
      return 0;
    int n = 0;
    for (U32 i = s.head; i != kEmpty; i = nodes_[i - 1].Next())
      ++n;
    s.head = kRemoved;
    --keys_;
    values_ -= static_cast<size_t>(n);
    return n;
  }

  QList<Key> uniqueKeys() const
  {
    QList<Key> out;
    for (const Slot& s : slots_)
      if (IsLive(s.head))
        out.append(s.key);
    return out;
  }

  int size() const { return static_cast<int>(values_); }
  bool isEmpty() const { return values_ == 0; }
  void clear() { *this = CompactMultiHash(); }

  const_iterator constBegin() const { return const_iterator(this, 0); }
  const_iterator constEnd() const { return const_iterator(this, slots_.size()); }
  const_iterator begin() const { return constBegin(); }
  const_iterator end() const { return constEnd(); }

private:
  static bool IsLive(U32 head) { return head != kEmpty && head != kRemoved; }

  size_t Home(const Key& key) const
  {
    // Fibonacci hashing spreads the sequential addresses and line numbers.
    const U64 h = static_cast<U64>(qHash(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }

  // The key's slot, or the free slot where it would go (the first removed
  // one met, else the empty one that ends the search).
  size_t Probe(const Key& key) const
  {
    const size_t mask = slots_.size() - 1;
    size_t free = slots_.size();
    for (size_t i = Home(key);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.head == kEmpty)
        return free != slots_.size() ? free : i;
      if (s.head == kRemoved) {
        if (free == slots_.size())
          free = i;
      } else if (s.key == key) {
        return i;
      }
    }
  }

  U32 Head(const Key& key) const
  {
    if (slots_.empty())
      return kEmpty;
    const U32 head = slots_[Probe(key)].head;
    return IsLive(head) ? head : kEmpty;
  }

  // Doubles the key array (or only drops removed keys when they fill it).
  void Grow()
  {
    size_t n = slots_.empty() ? 16 : slots_.size();
    while ((keys_ + 1) * 10 > n * 7 / 2)
      n *= 2;
    std::vector<Slot, PrefaultAllocator<Slot>> old;
    old.swap(slots_);
    slots_.assign(n, Slot{Key(), kEmpty});
    used_ = keys_;
    for (const Slot& s : old)
      if (IsLive(s.head))
        slots_[Probe(s.key)] = s;
  }

  std::vector<Slot, PrefaultAllocator<Slot>> slots_;  // written whole on each growth
  std::vector<Node> nodes_;
  size_t keys_ = 0;    // live keys
  size_t used_ = 0;    // slots not empty: live or removed
  size_t values_ = 0;  // values of live keys
};
