// The location-expression stack machine over hand-made expression bytes:
// each operation's result, composite pieces, and the errors (underflow,
// truncated operands, unknown operations, endless branches), with the
// registers, memory, frame base and entry values of a made-up frame.
#include "values/DwarfExpr.h"

#include <gtest/gtest.h>

#include <dwarf.h>

#include <map>
#include <string>

namespace {

// r0 = 0x100, r1 = 0xFFFFFFF0 (-16), r13 = 0x20000F00; every other register
// unreadable.
const std::map<U32, U64> kRegisters = {{0, 0x100}, {1, 0xFFFFFFF0}, {13, 0x20000F00}};
// Words of memory; a read elsewhere fails.
const std::map<U64, U64> kMemory = {{0x20000EFC, 0x11223344}, {0x20000F00, 0xAABBCCDD}};

// Builds the frame that every table case runs against. The callbacks capture nothing and read only
// constants, so each call gives an equal context and no case can affect another.
DwarfExprContext Frame()
{
  DwarfExprContext c;
  c.readRegister = [](U32 reg, U64* v) {
    // A lookup that misses returns false through the short-circuit, leaving *v untouched. On a hit
    // the comma expression stores the value first and then yields true.
    auto it = kRegisters.find(reg);
    return it != kRegisters.end() && (*v = it->second, true);
  };
  c.readMemory = [](U64 address, U32 size, U64* v) {
    // Memory is keyed by aligned word, so the low two address bits are masked off for the lookup
    // and used later to pick bytes out of the word.
    auto it = kMemory.find(address & ~U64(3));
    // A read must lie inside one known word; one that crosses into the next word fails even when
    // that word is known. Bytes are taken in little-endian order: 0x20000F00 holds 0xAABBCCDD, so
    // one byte there reads 0xDD, and two bytes at 0x20000F01 shift right by 8 and mask to 0xBBCC.
    if (it == kMemory.end() || (address & 3) + size > 4)
      return false;
    *v = (it->second >> (8 * (address & 3))) & (size >= 8 ? ~U64(0) : (U64(1) << (8 * size)) - 1);
    return true;
  };
  // The frame base equals r13, so DW_OP_fbreg and DW_OP_breg13 with the same offset must name the
  // same address. The call frame address lies 16 bytes higher, which makes a mix-up between the
  // two show in the result.
  c.frameBase = [](U64* v) { return *v = 0x20000F00, true; };
  c.cfa = [](U64* v) { return *v = 0x20000F10, true; };
  // The caller passed 7 in r0; r1's value at the call is not known.
  c.entryValue = [](const U8* block, U32 length, U64* v) {
    // The block holds the operations inside the entry value, without the opcode and length before
    // them. Because reg starts at 0, the function's result has to be tested first: a block that
    // names no single register would otherwise pass for r0.
    U32 reg = 0;
    if (DwarfExprSingleRegister(block, length, &reg) && reg == 0)
      return *v = 7, int(DWARF_EXPR_OK);
    // This callback returns a status, not a bool, so an unknown entry value reaches the test as
    // "optimized out". Both returns are cast to int because a lambda without a declared return
    // type needs the same type from each.
    return int(DWARF_EXPR_OPTIMIZED_OUT);
  };
  return c;
}

// One piece as text: "mem 0x..", "reg N", "value 0x..", "bytes 01 02", "ptr
// D+O", "empty", then ":size" for pieces.
std::string Text(const DwarfExprResult& r)
{
  // On an error only the status text is given, and pieces gathered before the failure are left
  // out. The error cases therefore compare against one fixed string.
  if (r.status != DWARF_EXPR_OK)
    return std::string("error: ") + DwarfExprStatusText(r.status);
  std::string text;
  char buffer[64];
  for (const DwarfPiece& p : r.pieces) {
    if (!text.empty())
      text += ", ";
    switch (p.kind) {
    case DwarfPieceKind::Memory:
      // The casts match the argument to %llx whatever integer type U64 is on the platform.
      std::snprintf(buffer, sizeof buffer, "mem 0x%llx", (unsigned long long)p.number);
      break;
    case DwarfPieceKind::Register:
      std::snprintf(buffer, sizeof buffer, "reg %llu", (unsigned long long)p.number);
      break;
    case DwarfPieceKind::Value:
      std::snprintf(buffer, sizeof buffer, "value 0x%llx", (unsigned long long)p.number);
      break;
    case DwarfPieceKind::ImplicitPointer:
      // The plus flag prints the sign of the offset in both directions, so offset 4 into entry
      // 0x210 reads "ptr 0x210+4".
      std::snprintf(buffer, sizeof buffer, "ptr 0x%llx%+lld", (unsigned long long)p.number, (long long)p.offset);
      break;
    // An empty piece stands for a part of the object with no location, as when a piece operation
    // follows with nothing before it.
    case DwarfPieceKind::Empty:
      std::snprintf(buffer, sizeof buffer, "empty");
      break;
    case DwarfPieceKind::ImplicitValue: {
      std::string bytes = "bytes";
      for (U8 b : p.bytes) {
        std::snprintf(buffer, sizeof buffer, " %02x", b);
        bytes += buffer;
      }
      // The copy goes through the 64-character buffer, which limits what is shown: "bytes" takes 5
      // characters and each byte 3, so 19 bytes (62 characters) still appear in full.
      std::snprintf(buffer, sizeof buffer, "%s", bytes.c_str());
      break;
    }
    }
    text += buffer;
    // Size 0 means the location covers the whole object, so no suffix is added; a piece operation
    // gives a size, as in "reg 0:4".
    if (p.size)
      text += ":" + std::to_string(p.size);
    // A bit piece adds its width and offset in bits after the byte size: "reg 2:2/12@4" is 12 bits
    // at bit offset 4, held in 2 bytes.
    if (p.bitSize)
      text += "/" + std::to_string(p.bitSize) + "@" + std::to_string(p.bitOffset);
  }
  return text;
}

struct Case {
  const char* what;
  // Operands are written as encoded. Fixed-size ones are little-endian and variable ones LEB128,
  // where a set top bit means another byte follows: 0x80 0x01 is 128 unsigned, and 0x7C is -4
  // signed. Branch distances are signed 16-bit values counted from the byte after the operand, so
  // skip with 0xFD 0xFF (-3) lands on its own opcode and loops.
  std::vector<U8> bytes;
  // Compared character for character with the output of Text, so a change to the format there
  // means changing the table too.
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failure then shows the case's name instead of a dump of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.what;
}

class DwarfExpr : public testing::TestWithParam<Case> {};

TEST_P(DwarfExpr, Evaluates)
{
  const Case& c = GetParam();
  // The length is passed separately, so the "empty" case hands over length 0 and its data pointer
  // must not be read.
  const DwarfExprResult r = EvaluateDwarfExpr(c.bytes.data(), static_cast<U32>(c.bytes.size()), Frame());
  EXPECT_EQ(Text(r), c.expected);
}

// Without kValue at the end, the top of the stack is taken as an address and the result reads
// "mem". kPiece is followed by its size in bytes and closes the location before it.
const U8 kAddr = DW_OP_addr, kValue = DW_OP_stack_value, kPiece = DW_OP_piece;

// No name generator is given, so tests are numbered by position and inserting a case renumbers
// those after it. Results are cut to 32 bits: 1 - 3 gives 0xfffffffe, and -7 / 2 rounds toward
// zero to -3, 0xfffffffd. The comparison chain feeds each result into the next: 1 eq 1 is 1, 1 ne
// 1 is 0, 0 ge 1 is 0, 0 gt 0 is 0, 0 le 1 is 1.
INSTANTIATE_TEST_SUITE_P(
    Operations, DwarfExpr,
    testing::Values(
        // Places.
        Case{"address", {kAddr, 0x00, 0x01, 0x00, 0x20}, "mem 0x20000100"}, Case{"register", {DW_OP_reg3}, "reg 3"},
        Case{"register by number", {DW_OP_regx, 0x80, 0x01}, "reg 128"},
        Case{"register plus offset is memory", {DW_OP_breg13, 0x7C}, "mem 0x20000efc"},
        Case{"bregx", {DW_OP_bregx, 0x00, 0x10}, "mem 0x110"},
        Case{"frame base", {DW_OP_fbreg, 0x7C}, "mem 0x20000efc"},
        Case{"call frame address", {DW_OP_call_frame_cfa}, "mem 0x20000f10"},
        // Values.
        Case{"literal", {DW_OP_lit31, kValue}, "value 0x1f"},
        Case{"const1u", {DW_OP_const1u, 0xFF, kValue}, "value 0xff"},
        Case{"const1s", {DW_OP_const1s, 0xFF, kValue}, "value 0xffffffff"},
        Case{"const2u", {DW_OP_const2u, 0x34, 0x12, kValue}, "value 0x1234"},
        Case{"const2s", {DW_OP_const2s, 0xFE, 0xFF, kValue}, "value 0xfffffffe"},
        Case{"const4u", {DW_OP_const4u, 0x78, 0x56, 0x34, 0x12, kValue}, "value 0x12345678"},
        Case{"const4s", {DW_OP_const4s, 0xFF, 0xFF, 0xFF, 0xFF, kValue}, "value 0xffffffff"},
        Case{"const8u in 32 bits", {DW_OP_const8u, 1, 0, 0, 0, 1, 0, 0, 0, kValue}, "value 0x1"},
        Case{"const8s", {DW_OP_const8s, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, kValue}, "value 0xfffffffe"},
        Case{"constu", {DW_OP_constu, 0xE5, 0x8E, 0x26, kValue}, "value 0x98765"},
        Case{"consts", {DW_OP_consts, 0x7F, kValue}, "value 0xffffffff"},
        Case{"register value", {DW_OP_breg0, 0x05, kValue}, "value 0x105"},
        Case{"negative register value", {DW_OP_breg1, 0x00, kValue}, "value 0xfffffff0"},
        Case{"implicit value", {DW_OP_implicit_value, 3, 1, 2, 3}, "bytes 01 02 03"},
        Case{"implicit pointer", {DW_OP_implicit_pointer, 0x10, 0x02, 0, 0, 0x04}, "ptr 0x210+4"},
        // Stack operations.
        Case{"dup", {DW_OP_lit2, DW_OP_dup, DW_OP_plus, kValue}, "value 0x4"},
        Case{"drop", {DW_OP_lit2, DW_OP_lit3, DW_OP_drop, kValue}, "value 0x2"},
        Case{"over", {DW_OP_lit2, DW_OP_lit3, DW_OP_over, kValue}, "value 0x2"},
        Case{"pick", {DW_OP_lit4, DW_OP_lit5, DW_OP_lit6, DW_OP_pick, 2, kValue}, "value 0x4"},
        Case{"swap", {DW_OP_lit2, DW_OP_lit3, DW_OP_swap, DW_OP_minus, kValue}, "value 0x1"},
        Case{"rot", {DW_OP_lit1, DW_OP_lit2, DW_OP_lit3, DW_OP_rot, DW_OP_drop, DW_OP_drop, kValue}, "value 0x3"},
        // Arithmetic and logic on the 32-bit generic type.
        Case{"plus_uconst", {DW_OP_lit1, DW_OP_plus_uconst, 0x80, 0x01, kValue}, "value 0x81"},
        Case{"minus wraps", {DW_OP_lit1, DW_OP_lit3, DW_OP_minus, kValue}, "value 0xfffffffe"},
        Case{"mul", {DW_OP_lit6, DW_OP_lit7, DW_OP_mul, kValue}, "value 0x2a"},
        Case{"signed div", {DW_OP_lit0, DW_OP_lit7, DW_OP_minus, DW_OP_lit2, DW_OP_div, kValue}, "value 0xfffffffd"},
        Case{"mod", {DW_OP_lit7, DW_OP_lit3, DW_OP_mod, kValue}, "value 0x1"},
        Case{"and", {DW_OP_const1u, 0xF0, DW_OP_const1u, 0x3C, DW_OP_and, kValue}, "value 0x30"},
        Case{"or", {DW_OP_lit8, DW_OP_lit1, DW_OP_or, kValue}, "value 0x9"},
        Case{"xor", {DW_OP_lit12, DW_OP_lit10, DW_OP_xor, kValue}, "value 0x6"},
        Case{"not", {DW_OP_lit0, DW_OP_not, kValue}, "value 0xffffffff"},
        Case{"neg", {DW_OP_lit1, DW_OP_neg, kValue}, "value 0xffffffff"},
        Case{"abs", {DW_OP_lit0, DW_OP_lit5, DW_OP_minus, DW_OP_abs, kValue}, "value 0x5"},
        Case{"shl", {DW_OP_lit1, DW_OP_lit4, DW_OP_shl, kValue}, "value 0x10"},
        Case{"shr", {DW_OP_breg1, 0, DW_OP_lit4, DW_OP_shr, kValue}, "value 0xfffffff"},
        Case{"shra", {DW_OP_breg1, 0, DW_OP_lit4, DW_OP_shra, kValue}, "value 0xffffffff"},
        Case{"signed compare", {DW_OP_breg1, 0, DW_OP_lit0, DW_OP_lt, kValue}, "value 0x1"},
        Case{"eq ne ge gt le",
             {DW_OP_lit1, DW_OP_lit1, DW_OP_eq, DW_OP_lit1, DW_OP_ne, DW_OP_lit1, DW_OP_ge, DW_OP_lit0, DW_OP_gt,
              DW_OP_lit1, DW_OP_le, kValue},
             "value 0x1"},
        // Memory.
        Case{"deref", {DW_OP_fbreg, 0, DW_OP_deref, kValue}, "value 0xaabbccdd"},
        Case{"deref_size", {DW_OP_breg13, 0, DW_OP_deref_size, 1, kValue}, "value 0xdd"},
        Case{"deref gives a place", {DW_OP_breg13, 0x7C, DW_OP_deref}, "mem 0x11223344"},
        Case{"the firmware's inline argument",
             {DW_OP_breg13, 0, DW_OP_deref_size, 1, DW_OP_const1u, 0xFF, DW_OP_and, DW_OP_plus_uconst, 1, kValue},
             "value 0xde"},
        Case{"the firmware's saved parameter",
             {DW_OP_fbreg, 0x7C, DW_OP_deref, DW_OP_lit3, DW_OP_minus, kValue},
             "value 0x11223341"},
        // Control flow.
        Case{"skip", {DW_OP_skip, 1, 0, DW_OP_lit1, DW_OP_lit2, kValue}, "value 0x2"},
        Case{"bra taken", {DW_OP_lit1, DW_OP_bra, 1, 0, DW_OP_lit5, DW_OP_lit6, kValue}, "value 0x6"},
        Case{"bra not taken", {DW_OP_lit0, DW_OP_bra, 1, 0, DW_OP_lit5, kValue}, "value 0x5"},
        Case{"nop", {DW_OP_nop, DW_OP_lit3, kValue}, "value 0x3"},
        // Entry values.
        Case{"entry value known", {DW_OP_entry_value, 1, DW_OP_reg0, kValue}, "value 0x7"},
        Case{"entry value shifted", {DW_OP_entry_value, 1, DW_OP_reg0, DW_OP_lit1, DW_OP_shl, kValue}, "value 0xe"},
        Case{"GNU entry value", {DW_OP_GNU_entry_value, 1, DW_OP_reg0, kValue}, "value 0x7"},
        Case{"entry value unknown", {DW_OP_entry_value, 1, DW_OP_reg1, kValue}, "error: optimized out"},
        // Pieces.
        Case{"two registers", {DW_OP_reg0, kPiece, 4, DW_OP_reg1, kPiece, 4}, "reg 0:4, reg 1:4"},
        Case{"register and memory", {DW_OP_reg0, kPiece, 2, DW_OP_breg13, 0, kPiece, 2}, "reg 0:2, mem 0x20000f00:2"},
        Case{"value then optimized out", {DW_OP_lit5, kValue, kPiece, 4, kPiece, 4}, "value 0x5:4, empty:4"},
        Case{"bit piece", {DW_OP_reg2, DW_OP_bit_piece, 12, 4}, "reg 2:2/12@4"},
        Case{"empty expression piece", {DW_OP_nop}, "empty"},
        // Errors.
        Case{"empty", {}, "error: optimized out"},
        Case{"underflow", {DW_OP_plus, kValue}, "error: expression stack underflow"},
        Case{"underflow of a value", {kValue}, "error: expression stack underflow"},
        Case{"underflow of a deref", {DW_OP_deref}, "error: expression stack underflow"},
        Case{"pick beyond the stack", {DW_OP_lit1, DW_OP_pick, 1}, "error: expression stack underflow"},
        Case{"truncated address", {kAddr, 0x00, 0x01}, "error: expression truncated"},
        Case{"truncated const2u", {DW_OP_const2u, 0x01}, "error: expression truncated"},
        Case{"truncated uleb", {DW_OP_constu, 0x80}, "error: expression truncated"},
        Case{"truncated sleb", {DW_OP_breg0, 0x80, 0x80}, "error: expression truncated"},
        Case{"truncated block", {DW_OP_implicit_value, 4, 1, 2}, "error: expression truncated"},
        Case{"truncated entry value", {DW_OP_entry_value, 3, DW_OP_reg0}, "error: expression truncated"},
        Case{"unknown operation", {0x01}, "error: unknown expression operation"},
        Case{"unknown high operation", {0xFF}, "error: unknown expression operation"},
        Case{"typed operation", {DW_OP_convert, 0x10}, "error: expression operation not supported"},
        Case{"division by zero", {DW_OP_lit1, DW_OP_lit0, DW_OP_div, kValue}, "error: division by zero in expression"},
        Case{"branch past the end", {DW_OP_skip, 0x10, 0}, "error: expression branch out of range"},
        Case{"branch before the start", {DW_OP_skip, 0xF0, 0xFF}, "error: expression branch out of range"},
        Case{"endless loop", {DW_OP_skip, 0xFD, 0xFF}, "error: expression does not end"},
        Case{"operation after a register", {DW_OP_reg0, DW_OP_lit1}, "error: malformed location expression"},
        Case{"operation after a value", {DW_OP_lit1, kValue, DW_OP_lit1}, "error: malformed location expression"},
        Case{"operations after the last piece",
             {DW_OP_reg0, kPiece, 4, DW_OP_reg1},
             "error: malformed location expression"},
        Case{"unreadable register", {DW_OP_breg5, 0}, "error: register not available"},
        Case{"unreadable memory", {DW_OP_lit4, DW_OP_deref, kValue}, "error: memory not readable"},
        Case{
            "deref wider than an address", {DW_OP_lit4, DW_OP_deref_size, 8}, "error: malformed location expression"}));

// Checks the evaluator with no callbacks set: each operation that needs one must end with its own
// status instead of calling it.
TEST(DwarfExprFrame, MissingFrameValuesSayWhichIsMissing)
{
  const DwarfExprContext none;
  // Each expression is short enough that the missing callback is the first thing to fail.
  // DW_OP_lit0, for instance, supplies an address without needing the frame, which leaves the
  // dereference to report the missing memory. A missing entry value counts as optimized out, just
  // like an unknown one.
  const std::vector<std::pair<std::vector<U8>, int>> cases = {
      {{DW_OP_fbreg, 0}, DWARF_EXPR_NO_FRAME_BASE},
      {{DW_OP_call_frame_cfa}, DWARF_EXPR_NO_CFA},
      {{DW_OP_breg0, 0}, DWARF_EXPR_NO_REGISTER},
      {{DW_OP_lit0, DW_OP_deref}, DWARF_EXPR_NO_MEMORY},
      {{DW_OP_entry_value, 1, DW_OP_reg0, kValue}, DWARF_EXPR_OPTIMIZED_OUT},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EvaluateDwarfExpr(c.first.data(), static_cast<U32>(c.first.size()), none).status, c.second);
}

TEST(DwarfExprFrame, SingleRegisterBlocks)
{
  // The second member is the register number, or -1 where the block must be refused. The register
  // operation has to fill the whole block, so a trailing nop disqualifies it. DW_OP_breg4 is
  // refused because it computes from a register's content and does not name the register as the
  // location; the lone 0x80 is a number cut short.
  const std::vector<std::pair<std::vector<U8>, int>> cases = {
      {{DW_OP_reg4}, 4},      {{DW_OP_regx, 0x80, 0x01}, 128}, {{DW_OP_reg4, DW_OP_nop}, -1},
      {{DW_OP_breg4, 0}, -1}, {{DW_OP_regx, 0x80}, -1},        {{}, -1}};
  for (const auto& c : cases) {
    U32 reg = 0;
    const bool single = DwarfExprSingleRegister(c.first.data(), static_cast<U32>(c.first.size()), &reg);
    // The register is looked at only on success. The cast keeps the conditional signed; mixing U32
    // with -1 would turn the -1 into a large unsigned number.
    EXPECT_EQ(single ? static_cast<int>(reg) : -1, c.second);
  }
}

} // namespace
