// Own frame sizes from the call-frame information: the largest offset of the
// canonical frame address that an FDE's instructions set.
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfFile.h"

#include <dwarf.h>

#include <cstdlib>

namespace {

// Reads the call-frame instructions of one FDE; every read checks the end.
class CfiReader {
public:
  CfiReader(const U8* p, const U8* end) : p_(p), end_(end) {}

  bool AtEnd() const { return p_ >= end_; }
  U8 Byte() { return p_ < end_ ? *p_++ : 0; }
  // The count is compared with the bytes left before the pointer moves, so a huge length ends the
  // reading instead of carrying p_ past end_.
  void Skip(U64 n) { p_ = n >= static_cast<U64>(end_ - p_) ? end_ : p_ + n; }

  // At most 9 bytes count; longer numbers are read to their end.
  U64 Unsigned()
  {
    U64 value = 0;
    for (int i = 0; p_ < end_; ++i) {
      const U8 b = *p_++;
      // Each byte adds 7 bits, lowest first: 0x90 0x01 gives 0x10 + (1 << 7) = 144. Nine bytes
      // fill 63 bits, so the shift stays within 64.
      if (i < 9)
        value |= static_cast<U64>(b & 0x7F) << (7 * i);
      if (!(b & 0x80))
        break;
    }
    return value;
  }

  I64 Signed()
  {
    U64 value = 0;
    int shift = 0;
    U8 b = 0;
    for (int i = 0; p_ < end_; ++i) {
      b = *p_++;
      if (i < 9) {
        value |= static_cast<U64>(b & 0x7F) << shift;
        shift += 7;
      }
      if (!(b & 0x80))
        break;
    }
    // Bit 0x40 of the last byte is the sign, spread over the bits above those read. The single
    // byte 0x7C gives shift 7 and becomes -4.
    if (shift < 64 && (b & 0x40))
      value |= ~U64(0) << shift;
    return static_cast<I64>(value);
  }

private:
  const U8* p_;
  const U8* end_;
};

// The data-alignment factor of the FDE's CIE; 1 when it cannot be read.
I64 DataAlignment(Dwarf_Debug dbg, Dwarf_Fde fde)
{
  Dwarf_Cie cie = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_get_cie_of_fde(fde, &cie, &error) != DW_DLV_OK) {
    ElfDwarfFail(dbg, error, "dwarf_get_cie_of_fde");
    return 1;
  }
  Dwarf_Signed dataAlign = 0;
  Dwarf_Half raRegister = 0;
  return ElfCieInfo(dbg, cie, &dataAlign, &raRegister) ? dataAlign : 1;
}

I64 Abs(I64 v)
{
  return v < 0 ? -v : v;
}

}  // namespace

// Returns -1 when no FDE covers the address, and 0 when its instructions cannot be read or set no
// offset. The CIE's initial instructions are not run, so an offset set only there does not count.
I32 ELF_GetMaxCfaOffset(ELF_FILE* file, U32 address)
{
  file = ElfValidOpen(file);
  Dwarf_Fde fde = file ? ElfFdeAt(file, address) : nullptr;
  if (!fde)
    return -1;
  Dwarf_Ptr bytes = nullptr;
  Dwarf_Unsigned length = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_get_fde_instr_bytes(fde, &bytes, &length, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_instr_bytes");
    return 0;
  }
  if (!bytes || length == 0)
    return 0;
  const I64 factor = DataAlignment(file->dwarf, fde);
  const U8* start = static_cast<const U8*>(bytes);
  CfiReader r(start, start + length);
  I64 offset = 0, largest = 0;
  while (!r.AtEnd()) {
    const U8 op = r.Byte();
    // The top two bits hold three opcodes that carry an operand in their low six bits; only
    // DW_CFA_offset has another number after it. With both bits 0 the whole byte is the opcode.
    switch (op >> 6) {
      case 1:  // DW_CFA_advance_loc
      case 3:  // DW_CFA_restore
        continue;
      case 2:  // DW_CFA_offset
        r.Unsigned();
        continue;
      default:
        break;
    }
    // Cases that set the offset break out to the comparison below. The others continue, but must
    // first consume their operands, or the next operand byte would be taken for an opcode.
    switch (op) {
      case DW_CFA_def_cfa:
        r.Unsigned();
        offset = static_cast<I64>(r.Unsigned());
        break;
      case DW_CFA_def_cfa_offset:
        offset = static_cast<I64>(r.Unsigned());
        break;
      case DW_CFA_def_cfa_sf:
        r.Unsigned();
        // The signed forms store the offset divided by the data alignment: -4 with a factor of -4
        // means 16.
        offset = r.Signed() * factor;
        break;
      case DW_CFA_def_cfa_offset_sf:
        offset = r.Signed() * factor;
        break;
      case DW_CFA_set_loc:
      case DW_CFA_advance_loc4:
        r.Skip(4);
        continue;
      case DW_CFA_advance_loc1:
        r.Skip(1);
        continue;
      case DW_CFA_advance_loc2:
        r.Skip(2);
        continue;
      case DW_CFA_offset_extended:
      case DW_CFA_register:
      case DW_CFA_val_offset:
        r.Unsigned();
        r.Unsigned();
        continue;
      case DW_CFA_offset_extended_sf:
      case DW_CFA_val_offset_sf:
        r.Unsigned();
        r.Signed();
        continue;
      case DW_CFA_restore_extended:
      case DW_CFA_undefined:
      case DW_CFA_same_value:
      case DW_CFA_def_cfa_register:
        r.Unsigned();
        continue;
      case DW_CFA_def_cfa_expression:
        r.Skip(r.Unsigned());
        continue;
      case DW_CFA_expression:
      case DW_CFA_val_expression:
        r.Unsigned();
        r.Skip(r.Unsigned());
        continue;
      // Saved states need no stack here, since the largest offset is kept as soon as it is set.
      default:  // nop, remember and restore state, and opcodes above 22
        continue;
    }
    if (Abs(offset) > largest)
      largest = Abs(offset);
  }
  return largest > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<I32>(largest);
}
