// Calls a typed script entry (ScriptEntries.h) with the interpreter's 64-bit
// argument values: a text parameter takes the value as the address of its
// bytes, a number parameter its low bits.
#pragma once

#include "core/Types.h"

#include <cstdint>
#include <tuple>
#include <utility>

template <typename T>
struct ScriptEntryArg {
  static T From(U64 v) { return static_cast<T>(v); }
};
template <typename T>
struct ScriptEntryArg<T*> {
  static T* From(U64 v) { return reinterpret_cast<T*>(static_cast<uintptr_t>(v)); }
};

template <typename F>
struct ScriptEntryParams;
template <typename... A>
struct ScriptEntryParams<int (*)(A...)> {
  using Types = std::tuple<A...>;
};

template <auto F, std::size_t... I>
int InvokeScriptEntry(const U64* values, std::index_sequence<I...>)
{
  using Types = typename ScriptEntryParams<decltype(F)>::Types;
  return F(ScriptEntryArg<std::tuple_element_t<I, Types>>::From(values[I])...);
}

template <auto F>
int ScriptEntryAdapter(U64 a0, U64 a1, U64 a2, U64 a3, U64 a4, U64 a5, U64 a6, U64 a7)
{
  using Types = typename ScriptEntryParams<decltype(F)>::Types;
  static_assert(std::tuple_size<Types>::value <= 8, "a native entry takes at most eight arguments");
  const U64 values[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  return InvokeScriptEntry<F>(values, std::make_index_sequence<std::tuple_size<Types>::value>{});
}
