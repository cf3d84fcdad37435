// Where the store's line of an address differs from arm-none-eabi-addr2line's
// on the test firmware, and how to tell such a difference from a fault. Used
// by every test that compares lines of addresses with addr2line.
#pragma once

#include "symbols/store/ElfApi.h"

#include <algorithm>
#include <set>
#include <string>

namespace tarsus::test {

// What the store answers at an address, next to addr2line's answer.
struct AddrAnswer {
  U32 address;
  std::string function;               // ours, demangled
  std::set<std::string> refFunctions; // addr2line -i, innermost first
  std::string place;                  // ours, path:line
  std::string refPlace;               // addr2line's
};

// Where the store decides otherwise than addr2line, and how to tell.
struct Deviation {
  const char* reason;
  bool (*applies)(const AddrAnswer&);
};

// "path:line" as addr2line writes it; "??:0" for no location.
inline std::string DeviationPlaceText(const CSrcLoc& loc)
{
  if (!loc.IsUsable())
    return "??:0";
  return ElfApi::GetSrcFilePath(loc.file).toStdString() + ":" + std::to_string(loc.line);
}

inline bool RefLineIsAnotherRowAtTheAddress(const AddrAnswer& a)
{
  const QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(a.address);
  return locs.size() > 1 && DeviationPlaceText(locs.first()) == a.place &&
         std::any_of(locs.begin(), locs.end(), [&](const CSrcLoc& l) { return DeviationPlaceText(l) == a.refPlace; });
}

// The mapped address whose locations the address shows: its own, else the
// one the fallback takes.
inline I64 DeviationMappedAddrShown(U32 address)
{
  return ElfApi::GetExactSrcLoc(address).IsEmpty() ? ElfApi::GetPrevMappedAddr(address) : I64(address);
}

inline bool OursIsTheCallOfAnExpansionStartingThere(const AddrAnswer& a)
{
  const I64 shown = DeviationMappedAddrShown(a.address);
  if (shown < 0)
    return false;
  for (ELF_SYM_HANDLE e : ElfApi::GetScopesAtAddr(static_cast<U32>(shown)))
    if (ElfApi::GetSymTag(e) == ElfApi::kTagInlinedSubroutine &&
        ElfApi::GetSymAddrRange(e).start == static_cast<U32>(shown) &&
        DeviationPlaceText(ElfApi::GetCallSiteSrcLoc(e)) == a.place)
      return true;
  return false;
}

// addr2line gives the first address of memset (O2 builds) to memcpy, whose
// libc unit ends there, without a line; the symbol table and gdb say memset.
inline bool RefFunctionEndsWhereOursStarts(const AddrAnswer& a)
{
  const ELF_SYM_HANDLE ours = ElfApi::GetFuncAtAddr(a.address, false);
  if (ElfApi::GetSymAddrRange(ours).start != a.address)
    return false;
  for (const std::string& name : a.refFunctions) {
    const QString wanted = QString::fromStdString(name);
    for (ELF_SYM_HANDLE ref : ElfApi::FindSymsByName(wanted, true, false, true, true, false))
      if (ElfApi::GetSymName(ref, 0) == wanted && ElfApi::GetSymAddrRange(ref).GetEnd() == a.address)
        return true;
  }
  return false;
}

inline const Deviation kLineDeviations[] = {
    {"several rows at one address (or at the mapped address before it): GetSrcLoc takes the smallest "
     "line, addr2line the last row",
     RefLineIsAnotherRowAtTheAddress},
    {"an inline expansion that starts at an address without a row of its own maps it to the line of "
     "its call (the load's inline-expansion step); addr2line gives the inlined code's line",
     OursIsTheCallOfAnExpansionStartingThere},
    {"addr2line gives the first address of memset to the end of memcpy without a line",
     RefFunctionEndsWhereOursStarts},
};

// The reason of the first entry that explains the answer; null when none does.
template <size_t N>
const char* ClassifyDeviation(const Deviation (&table)[N], const AddrAnswer& a)
{
  for (const Deviation& d : table)
    if (d.applies(a))
      return d.reason;
  return nullptr;
}

}  // namespace tarsus::test
