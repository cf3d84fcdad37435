// Location expressions kept as bytes: the operations the library decoded
// written back in DWARF's own encoding, kept once per file, and handed to
// the read-time evaluator by the index a piece carries.
#include "symbols/elf/DwarfOpOperands.h"
#include "symbols/elf/ElfDwarfTables.h"
#include "symbols/elf/ElfLocDwarf.h"

#include <dwarf.h>

namespace {

void PutFixed(U64 value, U32 size, std::vector<U8>* out)
{
  for (U32 i = 0; i < size; ++i)
    out->push_back(static_cast<U8>(value >> (8 * i)));
}

void PutUleb(U64 value, std::vector<U8>* out)
{
  do {
    U8 byte = value & 0x7F;
    value >>= 7;
    out->push_back(value ? byte | 0x80 : byte);
  } while (value);
}

void PutSleb(I64 value, std::vector<U8>* out)
{
  for (;;) {
    const U8 byte = value & 0x7F;
    value >>= 7; // arithmetic: the sign stays
    const bool done = (value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40));
    out->push_back(done ? byte : byte | 0x80);
    if (done)
      return;
  }
}

// One operand as the library gave it; false for one that cannot be written
// back (a block without bytes, a typed constant).
bool PutOperand(DwarfOperand form, Dwarf_Unsigned operand, Dwarf_Unsigned blockBytes, std::vector<U8>* out)
{
  switch (form) {
  case DwarfOperand::None:
    return true;
  case DwarfOperand::Uleb:
    PutUleb(operand, out);
    return true;
  case DwarfOperand::Sleb:
    PutSleb(static_cast<I64>(operand), out);
    return true;
  case DwarfOperand::Block: {
    // A block's bytes lie in the image, which the library reads in place.
    if (operand > 0xFFFF || (operand && !blockBytes))
      return false;
    PutUleb(operand, out);
    const U8* bytes = reinterpret_cast<const U8*>(static_cast<uintptr_t>(blockBytes));
    out->insert(out->end(), bytes, bytes + operand);
    return true;
  }
  case DwarfOperand::SizedBlock:
    return false;
  default:
    PutFixed(operand, DwarfOperandSize(form, 4), out);
    return true;
  }
}

} // namespace

bool ElfEncodeLocOps(const ElfLocOp* ops, U32 count, std::vector<U8>* out)
{
  out->clear();
  for (U32 i = 0; i < count; ++i) {
    const ElfLocOp& op = ops[i];
    DwarfOpShape shape;
    // Indexed addresses and constants need the unit's address table: the
    // library does not hand their values over here.
    if (!DwarfOpOperands(op.atom, &shape) || op.atom == DW_OP_addrx || op.atom == DW_OP_constx ||
        op.atom == DW_OP_GNU_addr_index || op.atom == DW_OP_GNU_const_index)
      return false;
    out->push_back(op.atom);
    // A block's length and bytes are the library's two operands.
    const bool block = shape.first == DwarfOperand::Block;
    if (!PutOperand(shape.first, op.operand, block ? op.operand2 : 0, out) ||
        (!block && !PutOperand(shape.second, op.operand2, 0, out)))
      return false;
  }
  return !out->empty();
}

ELF_LOC_PIECE ElfKeepLocExpr(ELF_FILE* file, const std::vector<U8>& bytes)
{
  ELF_LOC_PIECE piece{};
  ELF_DEBUG* debug = ElfDebugOf(file);
  const int slot = ELF_GetSlot(file);
  if (!debug || slot < 0 || bytes.empty())
    return piece;
  ElfLocExprs& table = debug->locExprs;
  std::lock_guard<std::mutex> lock(table.lock);
  auto found = table.index.find(bytes);
  U32 index = 0;
  if (found != table.index.end()) {
    index = found->second;
  } else {
    index = static_cast<U32>(table.list.size());
    table.list.push_back(bytes);
    table.index.emplace(bytes, index);
  }
  piece.kind = ELF_LOC_EXPR;
  piece.address = index;
  piece.reg = static_cast<U32>(slot);
  piece.value = static_cast<U64>(file->openClock);
  return piece;
}

bool ELF_GetLocExpr(const ELF_LOC_PIECE* piece, std::vector<U8>* bytes)
{
  bytes->clear();
  if (!piece || piece->kind != ELF_LOC_EXPR)
    return false;
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(static_cast<int>(piece->reg)));
  ELF_DEBUG* debug = file ? ElfDebugOf(file) : nullptr;
  if (!debug || static_cast<U64>(file->openClock) != piece->value)
    return false;
  ElfLocExprs& table = debug->locExprs;
  std::lock_guard<std::mutex> lock(table.lock);
  if (piece->address >= table.list.size())
    return false;
  *bytes = table.list[piece->address];
  return true;
}
