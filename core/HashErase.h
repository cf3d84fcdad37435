// Removing the entries of a hash by their value.
#pragma once

// Every entry whose value equals value goes; the others keep their order.
template <typename Hash, typename Value>
void EraseHashValues(Hash& hash, const Value& value)
{
  for (auto it = hash.begin(); it != hash.end();) {
    if (it.value() == value)
      it = hash.erase(it);
    else
      ++it;
  }
}
