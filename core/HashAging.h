// Ageing of cached items kept as integer values of a hash.
#pragma once

#include <QHash>

// Every entry counts as one step older; the hash stops sharing its data.
template <class Key>
void IncrementHashValues(QHash<Key, int>& hash)
{
  hash.detach();
  for (auto it = hash.begin(); it != hash.end(); ++it)
    ++it.value();
}
