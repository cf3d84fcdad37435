// The edge cases of value access as one table against gdb: gdb writes each
// row's bytes into a global of the demo running on qemu-system-arm and
// prints the expression; the same bytes stored into the symbol must give
// gdb's number (bit-fields extracted and sign-extended, characters signed as
// their type, floats widened), member and pointer-target addresses, no
// target behind a null pointer, and the character text up to the zero.
#include "values/Symbol.h"
#include "tests/support/Missing.h"

#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

enum Kind {
  kSigned,   // print/d
  kUnsigned, // print/u
  kFloat,    // print
  kAddress,  // print &EXPRESSION
  kNoTarget, // a null pointer's target: gdb's address 0 (readable on this
             // map), ours none
  kText,     // print: the first quoted string
};

struct EdgeCase {
  const char* what;
  const char* root;     // the global the bytes are written to
  const char* members;  // "." separated below the root, or ""; gdb leaves out the numbers
  int element;          // a pointer's target element, or -1
  QByteArray bytes;
  Kind kind;
};

std::string Expression(const EdgeCase& c)
{
  std::string e = c.root;
  for (const QString& name : QString(c.members).split('.', Qt::SkipEmptyParts)) {
    bool isIndex = false;
    name.toInt(&isIndex);
    if (!isIndex)
      e += "." + name.toStdString();
  }
  if (c.element >= 0)
    e += "[" + std::to_string(c.element) + "]";
  return e;
}

std::string Hex(uint64_t v)
{
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

uint32_t NmAddress(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name)
      return static_cast<uint32_t>(s.addr);
  ADD_FAILURE() << "nm has no " << name;
  return 0;
}

// Ours, as gdb's answer would read: a number, an address in hex, "" for no
// target, the text.
std::string Ours(const EdgeCase& c, uint32_t rootAddress)
{
  CSymbol root(GlobalVariable(c.root), ~U64(0), 0);
  if (c.element >= 0) {
    root.SetData(c.bytes);
    const ELF_SYM_LOC loc = root.GetChild(c.element).GetDataLoc();
    return loc.count == 1 && loc.pieces[0].kind == ELF_LOC_MEM ? Hex(loc.pieces[0].address) : "";
  }
  if (c.kind == kText) {
    root.SetTextData(c.bytes);
    return root.GetTextData().toStdString();
  }
  CSymbol* s = &root;
  // A number stands for an unnamed member: its child index.
  for (const QString& name : QString(c.members).split('.', Qt::SkipEmptyParts)) {
    bool isIndex = false;
    const int index = name.toInt(&isIndex);
    s = isIndex ? &s->GetChild(index) : &s->GetMember(name);
  }
  const ELF_SYM_LOC loc = s->GetDataLoc();
  if (loc.count != 1 || loc.pieces[0].kind != ELF_LOC_MEM)
    return "no location";
  if (c.kind == kAddress)
    return Hex(loc.pieces[0].address);
  // The member's own bytes out of the root's.
  const int offset = static_cast<int>(loc.pieces[0].address - rootAddress);
  s->SetData(c.bytes.mid(offset, static_cast<int>(s->GetSize())));
  bool valid = false;
  if (c.kind == kFloat) {
    const double value = s->GetValueF64(&valid);
    return valid ? std::to_string(value) : "not valid";
  }
  const U64 value = s->GetIntValue(&valid);
  if (!valid)
    return "not valid";
  return s->IsSigned() ? std::to_string(static_cast<I64>(value)) : std::to_string(value);
}

QByteArray Word(uint32_t value)
{
  return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

TEST(ValueEdgeCasesAgainstQemu, BytesReadAsGdbReadsThem)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  // g_flags: mode:3 at bit 0, level:5 (signed) at bit 3, enabled:1 at bit 8,
  // then a new word: wide:20, nibble:4, ready:1. g_packet: kind, raw, lo:4
  // and hi:4 in the third byte, half.
  const std::vector<EdgeCase> cases = {
    {"a signed field of 5 bits at bit 3 of 0xE0", "g_flags", "level", -1, Word(0xE0) + Word(0), kSigned},
    {"its neighbour below", "g_flags", "mode", -1, Word(0xE0) + Word(0), kUnsigned},
    {"a field of 4 bits at bit 4 of a byte 0xE0", "g_packet", "2.hi", -1, QByteArray("\0\0\xE0\0\0\0", 6), kUnsigned},
    {"the widest field, its word all ones", "g_flags", "wide", -1, Word(0) + Word(0xFFFFFFFF), kUnsigned},
    {"a one-bit _Bool field", "g_flags", "ready", -1, Word(0) + Word(0x01000000), kUnsigned},
    {"an unsigned char holding 200", "g_uchar", "", -1, QByteArray("\xC8", 1), kUnsigned},
    {"a signed char holding 0xC8", "g_schar", "", -1, QByteArray("\xC8", 1), kSigned},
    {"a 4-byte float widened", "g_float", "", -1, Word(0x3FC00000), kFloat},
    {"a 4-byte float, negative", "g_float", "", -1, Word(0xC1460000), kFloat},
    {"a member 14 bytes into a struct", "g_record", "origin.y", -1, QByteArray(), kAddress},
    {"element 3 of a pointer's target", "g_pint", "", 3, Word(0x20000100), kAddress},
    {"element 0 behind a null pointer", "g_pint", "", 0, Word(0), kNoTarget},
    {"characters up to the zero", "g_text", "", -1, QByteArray("ab\n\0zz", 6), kText},
  };

  const FirmwareVariant* variant = FindFirmware("demo_mps2_soft_O0_d5");
  ASSERT_TRUE(variant);
  const std::string elf = variant->Elf();
  const int port = FreeLoopbackPort();
  Qemu qemu(elf, port);
  ASSERT_TRUE(port > 0 && qemu.Started()) << "qemu-system-arm did not start";
  // Stopped in the idle loop, the data initialised; each row writes its bytes first.
  std::vector<std::string> commands = {"set remotetimeout 30",
                                       "target remote 127.0.0.1:" + std::to_string(port),
                                       "break *" + Hex(NmAddress(elf, "idle_step") & ~1u), "continue"};
  const size_t first = commands.size();
  for (const EdgeCase& c : cases) {
    const uint32_t address = NmAddress(elf, c.root);
    for (int i = 0; i < c.bytes.size(); ++i)
      commands.push_back("set {unsigned char}" + Hex(address + i) + " = " +
                         std::to_string(static_cast<unsigned char>(c.bytes[i])));
    const std::string e = Expression(c);
    switch (c.kind) {
    case kSigned: commands.push_back("print/d " + e); break;
    case kUnsigned: commands.push_back("print/u " + e); break;
    case kFloat:
    case kText: commands.push_back("print " + e); break;
    case kAddress:
    case kNoTarget: commands.push_back("print &" + e); break;
    }
  }
  commands.push_back("kill");
  const std::vector<std::string> answers = GdbAnswers(elf, commands);

  LoadedProgram program(elf);
  ASSERT_TRUE(program.Ok());
  size_t index = first;
  const Regex address(R"(\) (0x[0-9a-f]+))");
  const Regex text(R"re(^"((?:[^"\\]|\\.)*)")re");
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Expression(c));
    index += static_cast<size_t>(c.bytes.size());
    const std::string gdb = PrintedValue(answers[index++]);
    const std::string ours = Ours(c, NmAddress(elf, c.root));
    RegexMatch m;
    switch (c.kind) {
    case kSigned:
    case kUnsigned: EXPECT_EQ(ours, gdb); break;
    case kFloat: EXPECT_EQ(ours, std::to_string(std::stod(gdb))) << gdb; break;
    case kAddress:
      ASSERT_TRUE(address.Search(gdb, &m)) << gdb;
      EXPECT_EQ(ours, m[1].str());
      break;
    case kNoTarget:
      ASSERT_TRUE(address.Search(gdb, &m)) << gdb;
      EXPECT_EQ(m[1].str(), "0x0");
      EXPECT_EQ(ours, "");
      break;
    case kText:
      // gdb shows the whole array, "\000" for each zero.
      ASSERT_TRUE(text.Search(gdb, &m)) << gdb;
      EXPECT_EQ(ours, m[1].str().substr(0, m[1].str().find("\\000")));
      break;
    }
  }
}

}  // namespace
}  // namespace tarsus::test
