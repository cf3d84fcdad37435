// C-like type names, built from the inside out along an entry's type chain:
// "const char*", "char* const", "struct point[4]", "int(char*, int)".
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfTypes.h"

#include <dwarf.h>

#include <cstring>
#include <string>

namespace {

const int kMaxVisited = 25;
// Parameters of parameters nest no deeper than this; a type that contains
// itself through its parameters ends here.
const I32 kMaxParameterDepth = 8;
const size_t kMaxText = ELF_TEXT_BUFFER_SIZE - 1;

void Prepend(std::string& r, const std::string& text)
{
  r.insert(0, text);
  if (r.size() > kMaxText)
    r.resize(kMaxText);
}

std::string NameOf(ELF_ENTRY* e)
{
  const char* name = ELF_GetDieName(e, 0);
  return name ? std::string(name) : std::string();
}

std::string Dimensions(ELF_ENTRY* array)
{
  std::string text = "[";
  bool first = true;
  for (ELF_ENTRY* child = ELF_GetFirstChild(array); child; child = ELF_GetNextSibling(child)) {
    if (child->tag != DW_TAG_subrange_type)
      continue;
    if (!first)
      text += "][";
    text += std::to_string(ELF_GetSubrangeCount(child));
    first = false;
    if (text.size() > kMaxText)
      break;
  }
  return text + "]";
}

std::string Parameters(ELF_ENTRY* function, I32 depth)
{
  std::string text = "(";
  bool first = true;
  for (ELF_ENTRY* child = ELF_GetFirstChild(function); child; child = ELF_GetNextSibling(child)) {
    if (child->tag != DW_TAG_formal_parameter)
      continue;
    U32 found = 0;
    if (ELF_GetAttrValue(child, DW_AT_artificial, &found) != 0)
      continue;
    char name[ELF_TEXT_BUFFER_SIZE];
    if (depth >= kMaxParameterDepth || ELF_BuildTypeName(child, name, depth + 1) != 0)
      continue;
    if (!first)
      text += ", ";
    text += name;
    first = false;
    if (text.size() > kMaxText)
      break;
  }
  return text + ")";
}

}  // namespace

I32 ELF_BuildTypeName(ELF_ENTRY* entry, char* text, I32 depth)
{
  if (!entry || !text)
    return -1;
  std::string r, typedefName, qualifier;
  ELF_ENTRY* e = entry;
  for (int visited = 0; e && visited < kMaxVisited; ++visited) {
    bool end = false;
    switch (e->tag) {
    case DW_TAG_array_type:
      Prepend(r, Dimensions(e));
      break;
    case DW_TAG_class_type:
    case DW_TAG_enumeration_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type: {
      const std::string name = NameOf(e);
      if (!name.empty())
        Prepend(r, name);
      else if (!typedefName.empty())
        Prepend(r, typedefName);
      Prepend(r, std::string(ELF_GetTagKeyword(e)) + (r.empty() ? "" : " "));
      // An enumeration's underlying type is not part of its name.
      end = e->tag == DW_TAG_enumeration_type;
      break;
    }
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
      // A qualifier met before the pointer qualifies the pointer itself:
      // leading, it would say the pointed-to object is const.
      if (!qualifier.empty())
        Prepend(r, " " + qualifier);
      qualifier.clear();
      Prepend(r, ELF_GetTagKeyword(e));
      break;
    case DW_TAG_subroutine_type:
    case DW_TAG_inlined_subroutine:
    case DW_TAG_subprogram:
      Prepend(r, Parameters(e, depth));
      if (!ELF_GetRefDie(e, DW_AT_type)) {
        Prepend(r, "void");
        end = true;
      }
      break;
    case DW_TAG_typedef:
      typedefName = NameOf(e);
      break;
    case DW_TAG_base_type:
      Prepend(r, NameOf(e));
      break;
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
      qualifier = ELF_GetTagKeyword(e);
      break;
    default:
      break;
    }
    if (end)
      break;
    e = ELF_GetRefDie(e, DW_AT_type);
  }
  // Nothing named below the pointers: a pointer to void.
  if (r.empty() || r[0] == '*')
    Prepend(r, typedefName.empty() ? std::string(r.empty() ? "void*" : "void") : typedefName);
  if (!qualifier.empty())
    Prepend(r, qualifier + " ");
  if (ELF_IsStaticSym(entry))
    Prepend(r, "static ");
  if (ELF_GetVirtuality(entry) != 0)
    Prepend(r, "virtual ");
  ELF_CopyString(text, r.c_str(), static_cast<I32>(ELF_TEXT_BUFFER_SIZE));
  return 0;
}
