// What a caller passed in a register at a call, as its call-site entries
// record it (DWARF 5's call sites and the GNU ones of DWARF 4): the value an
// entry value of the called function stands for.
#include "symbols/elf/ElfCallSites.h"

#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfDwarfTables.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfSymbols.h"

#include <dwarf.h>

#include <cstring>
#include <string>

namespace {

// A function of damaged data could hold any number of entries.
const U32 kMaxVisited = 100000;

// Frees the library entries of a walk in any way it ends.
class DieStack {
public:
  ~DieStack()
  {
    for (Dwarf_Die die : dies_)
      dwarf_dealloc_die(die);
  }
  void Push(Dwarf_Die die) { dies_.push_back(die); }
  Dwarf_Die Pop()
  {
    Dwarf_Die die = dies_.back();
    dies_.pop_back();
    return die;
  }
  bool Empty() const { return dies_.empty(); }

private:
  std::vector<Dwarf_Die> dies_;
};

bool OwnAttr(ELF_FILE* file, Dwarf_Die die, U16 code, ElfAttr* a)
{
  Dwarf_Error error = nullptr;
  const int res = dwarf_attr(die, code, &a->attr, &error);
  if (res == DW_DLV_ERROR)
    ElfDwarfFail(file->dwarf, error, "dwarf_attr");
  if (res != DW_DLV_OK) {
    a->attr = nullptr;
    return false;
  }
  if (dwarf_whatform(a->attr, &a->form, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_whatform");
    a->Reset();
    return false;
  }
  return true;
}

bool OwnNumber(ELF_FILE* file, Dwarf_Die die, U16 code, U64* value)
{
  ElfAttr a;
  return OwnAttr(file, die, code, &a) && ElfAttrNumber(file, a, value);
}

bool OwnExpr(ELF_FILE* file, Dwarf_Die die, U16 code, std::vector<U8>* bytes)
{
  ElfAttr a;
  if (!OwnAttr(file, die, code, &a) || a.form != DW_FORM_exprloc)
    return false;
  Dwarf_Unsigned length = 0;
  Dwarf_Ptr data = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_formexprloc(a.attr, &length, &data, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_formexprloc");
    return false;
  }
  const U8* p = static_cast<const U8*>(data);
  bytes->assign(p, p + length);
  return true;
}

U16 TagOf(ELF_FILE* file, Dwarf_Die die)
{
  Dwarf_Half tag = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_tag(die, &tag, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_tag");
    return 0;
  }
  return tag;
}

bool IsCallSite(U16 tag)
{
  return tag == DW_TAG_call_site || tag == DW_TAG_GNU_call_site;
}

// The call's return address: DWARF 5 names it, the GNU entry of DWARF 4
// gives it as its low address.
bool ReturnAddrOf(ELF_FILE* file, Dwarf_Die site, U16 tag, U64* address)
{
  return tag == DW_TAG_call_site ? OwnNumber(file, site, DW_AT_call_return_pc, address)
                                 : OwnNumber(file, site, DW_AT_low_pc, address);
}

// The name of the function a call site calls; empty for a call through a
// pointer, whose target the site gives as an expression instead.
std::string TargetName(ELF_FILE* file, Dwarf_Die site, ELF_ENTRY* unit)
{
  U64 offset = 0;
  if (!OwnNumber(file, site, DW_AT_call_origin, &offset) && !OwnNumber(file, site, DW_AT_abstract_origin, &offset))
    return std::string();
  ELF_ENTRY* origin = ELF_LookupEntry(file, static_cast<U32>(offset), ElfEntryFromInfo(unit));
  const char* name = origin ? ELF_GetDieName(origin, 0) : nullptr;
  return name ? std::string(name) : std::string();
}

// The value expression of the site's parameter passed in the register.
bool ParameterValue(ELF_FILE* file, Dwarf_Die site, U32 reg, std::vector<U8>* value)
{
  Dwarf_Die child = nullptr;
  Dwarf_Error error = nullptr;
  int res = dwarf_child(site, &child, &error);
  while (res == DW_DLV_OK) {
    const U16 tag = TagOf(file, child);
    std::vector<U8> location;
    U32 named = 0;
    bool found = false;
    if ((tag == DW_TAG_call_site_parameter || tag == DW_TAG_GNU_call_site_parameter) &&
        OwnExpr(file, child, DW_AT_location, &location) && ELF_ExprSingleRegister(location, &named) &&
        named == reg)
      found = OwnExpr(file, child, DW_AT_call_value, value) || OwnExpr(file, child, DW_AT_GNU_call_site_value, value);
    Dwarf_Die next = nullptr;
    res = found ? DW_DLV_NO_ENTRY : dwarf_siblingof_b(file->dwarf, child, true, &next, &error);
    dwarf_dealloc_die(child);
    if (found)
      return true;
    child = next;
  }
  if (res == DW_DLV_ERROR)
    ElfDwarfFail(file->dwarf, error, "dwarf_child");
  return false;
}

}  // namespace

bool ELF_ExprSingleRegister(const std::vector<U8>& bytes, U32* reg)
{
  if (bytes.size() == 1 && bytes[0] >= DW_OP_reg0 && bytes[0] <= DW_OP_reg31) {
    *reg = bytes[0] - DW_OP_reg0;
    return true;
  }
  if (bytes.size() < 2 || bytes[0] != DW_OP_regx)
    return false;
  U64 value = 0;
  U32 shift = 0;
  for (size_t i = 1; i < bytes.size(); ++i) {
    if (shift > 28)
      return false;
    value |= static_cast<U64>(bytes[i] & 0x7F) << shift;
    shift += 7;
    if (!(bytes[i] & 0x80)) {
      *reg = static_cast<U32>(value);
      return i + 1 == bytes.size() && value <= 0xFFFFFFFFu;
    }
  }
  return false;
}

bool ELF_GetCallSiteValue(ELF_SYM_HANDLE caller, U32 returnAddr, U32 reg, ELF_SYM_HANDLE callee,
                          std::vector<U8>* value)
{
  value->clear();
  ELF_ENTRY* function = ELF_GetSymDie(caller);
  ELF_ENTRY* called = ELF_GetSymDie(callee);
  ELF_FILE* file = ElfEntryFile(function);
  if (!file || !file->dwarf || !called)
    return false;
  const char* calleeName = ELF_GetDieName(called, 0);
  if (!calleeName || !*calleeName)
    return false;
  const std::string wanted = calleeName;
  ElfDie top(function);
  if (!top)
    return false;
  // Call sites lie anywhere below the function: in its blocks and in the
  // inline expansions of its code.
  DieStack pending;
  Dwarf_Error error = nullptr;
  Dwarf_Die first = nullptr;
  if (dwarf_child(top.get(), &first, &error) == DW_DLV_OK)
    pending.Push(first);
  else if (error)
    ElfDwarfFail(file->dwarf, error, "dwarf_child");
  U32 visited = 0;
  while (!pending.Empty() && ++visited < kMaxVisited) {
    Dwarf_Die die = pending.Pop();
    ElfDie owned;
    owned.Take(die);
    Dwarf_Die next = nullptr;
    error = nullptr;
    if (dwarf_siblingof_b(file->dwarf, die, ElfEntryFromInfo(function), &next, &error) == DW_DLV_OK)
      pending.Push(next);
    else if (error)
      ElfDwarfFail(file->dwarf, error, "dwarf_siblingof_b");
    const U16 tag = TagOf(file, die);
    U64 address = 0;
    if (IsCallSite(tag)) {
      if (!ReturnAddrOf(file, die, tag, &address) || address != returnAddr)
        continue;
      // A site whose target is another function is a call that went on
      // as a tail call: its arguments were not this function's.
      return TargetName(file, die, function) == wanted && ParameterValue(file, die, reg, value);
    }
    if (tag == DW_TAG_lexical_block || tag == DW_TAG_inlined_subroutine) {
      Dwarf_Die child = nullptr;
      error = nullptr;
      if (dwarf_child(die, &child, &error) == DW_DLV_OK)
        pending.Push(child);
      else if (error)
        ElfDwarfFail(file->dwarf, error, "dwarf_child");
    }
  }
  return false;
}
