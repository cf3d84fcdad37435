// Translation of DWARF location descriptions into ELF_SYM_LOC records.
// Internal to the engine: the descriptions are the library's.
#pragma once

#include "symbols/elf/ElfDwarf.h"

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ELF_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ELF_LEAK_CHECK 1
#endif
#endif
#ifdef ELF_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Around a call of the library that reads location descriptions: where an
// operation cannot be read, the library drops the operations it read before
// it, unfreed and never handed out. The leak check of a sanitizer build
// leaves out what the call allocates; the list it hands back is freed by
// the caller all the same.
class ElfLocReadScope {
public:
  ElfLocReadScope()
  {
#ifdef ELF_LEAK_CHECK
    __lsan_disable();
#endif
  }
  ~ElfLocReadScope()
  {
#ifdef ELF_LEAK_CHECK
    __lsan_enable();
#endif
  }
  ElfLocReadScope(const ElfLocReadScope&) = delete;
  ElfLocReadScope& operator=(const ElfLocReadScope&) = delete;
};

// One entry of a location list as the library gives it: its operations and,
// for list entries, the absolute address range it covers.
struct ElfLocDesc {
  Dwarf_Locdesc_c desc;
  U32 opCount;
  bool hasRange;   // false for a single expression, which covers every PC
  U64 low;
  U64 high;
};

// The entries of a location list the library read, in list order; entries
// without operations (end of list, base address) are left out.
void ElfReadLocList(ELF_FILE* file, Dwarf_Loc_Head_c head, Dwarf_Unsigned count, std::vector<ElfLocDesc>* out);
// Chooses the entry of a location list that covers the PC and translates
// it; 0 on success, -1 when no entry fits.
int ELF_SelectLocDesc(ELF_FILE* file, const std::vector<ElfLocDesc>& list, U32 pc, U16 attribute,
                      ELF_SYM_LOC* out);
// Translates one location description; 0 on success, -1 when it has no
// operations, yields no piece or holds an operation that cannot be
// translated. out may be null.
int ELF_TranslateLocDesc(ELF_FILE* file, U32 pc, U16 attribute, Dwarf_Locdesc_c desc, U32 opCount,
                         ELF_SYM_LOC* out);

// One operation of a description: its atom and the library's two operands
// (for blocks, their length and the address of their bytes).
struct ElfLocOp {
  Dwarf_Small atom;
  Dwarf_Unsigned operand;
  Dwarf_Unsigned operand2;
};
// The translation of a description's operations, as ELF_TranslateLocDesc does it.
int ELF_TranslateLocOps(ELF_FILE* file, U32 pc, U16 attribute, const ElfLocOp* ops, U32 count, ELF_SYM_LOC* out);
// Translates one operation into a piece; 0 when translated, -1 otherwise
// (the piece is then all zero).
int ELF_TranslateLocOp(ELF_FILE* file, U32 pc, U16 attribute, Dwarf_Small atom, Dwarf_Unsigned operand,
                       Dwarf_Unsigned operand2, ELF_LOC_PIECE* out);
// The operations written back as DWARF expression bytes; false for an
// operation that cannot be (indexed addresses, typed constants).
bool ElfEncodeLocOps(const ElfLocOp* ops, U32 count, std::vector<U8>* out);
// A piece naming the expression bytes, kept in the file's table; the empty
// piece without debug information.
ELF_LOC_PIECE ElfKeepLocExpr(ELF_FILE* file, const std::vector<U8>& bytes);
// Translates the expression bytes of a DWARF expression (as in DW_OP_entry_value);
// 0 on success, -1 otherwise.
int ELF_TranslateExpr(ELF_FILE* file, const U8* bytes, U32 length, U32 pc, U16 attribute, ELF_SYM_LOC* out);
// A first operation whose piece is never a fixed address, whatever follows:
// a constant or literal, a register, a register plus an offset, an
// implicit value or an entry value.
bool ElfNeverFixedAddress(I32 op);
