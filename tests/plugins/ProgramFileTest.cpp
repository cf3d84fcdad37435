// What the plug-in says about the program file: mapping symbols, byte orders
// of the ELF header, and the texts of data items.
#include "tests/plugins/CorePluginHost.h"
#include "tests/plugins/FakeProbe.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

// Checks the core plug-in's answers about an ELF program against hand-made inputs and, where
// firmware is at hand, real ELF headers. Each test calls Load before it uses host_, and
// DataItemTexts loads anew per case because the data byte order is part of the configuration.
// Return values differ in meaning: ClassifyMapSym and GetElfEndianess give 0 for success,
// GetMapSymPrefix and CheckElfHeader give non-zero for it, and the two disassembly calls give the
// item's size.
class ProgramFile : public ::testing::Test {
 protected:
  void Load(bool bigData = false)
  {
    FakeProbe::Reset();
    std::string error;
    ASSERT_TRUE(host_.Load(CorePluginHost::Config(kTestCortexM4, bigData), &error)) << error;
  }
  CorePluginHost host_;
};

TEST_F(ProgramFile, MappingSymbols)
{
  Load();
  char prefix[8] = {};
  EXPECT_NE(host_.Api().GetMapSymPrefix(prefix, sizeof(prefix)), 0);
  EXPECT_STREQ(prefix, "$");
  // One byte has room for the terminator alone, so "$" does not fit and the call reports failure.
  EXPECT_EQ(host_.Api().GetMapSymPrefix(prefix, 1), 0);

  // Rejected rows expect kind 99 and an empty label, the values set before the call, so they also
  // prove that a refusal leaves the outputs alone. "$t.12" passes but "$tt" does not: after the
  // letter only the end or a dot is accepted.
  const struct {
    const char* name;
    int result;
    U32 kind;
    const char* label;
  } cases[] = {
    {"$t", 0, 0, "Thumb"}, {"$t.12", 0, 0, "Thumb"}, {"$a", 0, 0, "ARM"},
    {"$d", 0, 1, "Data"}, {"$d.realign", 0, 1, "Data"},
    {"$x", 1, 99, ""}, {"$", 1, 99, ""}, {"$tt", 1, 99, ""}, {"main", 1, 99, ""}, {"", 1, 99, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    U32 kind = 99;
    char label[64] = "";
    EXPECT_EQ(host_.Api().ClassifyMapSym(c.name, &kind, label, sizeof(label)), c.result);
    EXPECT_EQ(kind, c.kind);
    EXPECT_STREQ(label, c.label);
    EXPECT_EQ(host_.Api().ClassifyMapSym(c.name, nullptr, nullptr, 0), c.result);
  }
  EXPECT_NE(host_.Api().ClassifyMapSym(nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(ProgramFile, ByteOrdersOfTheElfHeader)
{
  TARSUS_REQUIRE_FIRMWARE();
  Load();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    TestProgram program(v.Elf());
    const std::vector<uint8_t>& h = program.Header();
    U32 data = 9, inst = 9;
    ASSERT_EQ(host_.Api().GetElfEndianess(52, h.data(), &data, &inst), 0);
    EXPECT_EQ(data, v.bigEndian ? 1u : 0u);
    EXPECT_EQ(inst, 0u);   // BE8: instructions stay little-endian
    EXPECT_NE(host_.Api().CheckElfHeader(52, h.data()), 0);

    std::vector<uint8_t> other = h;
    // The machine number takes bytes 18 and 19, so its low byte is at 19 in a big-endian header
    // and at 18 in a little-endian one.
    other[v.bigEndian ? 19 : 18] = 3;   // EM_386
    EXPECT_EQ(host_.Api().CheckElfHeader(52, other.data()), 0);
    EXPECT_NE(host_.Api().GetElfEndianess(52, other.data(), &data, &inst), 0);
    other = h;
    other[4] = 2;   // 64-bit class
    EXPECT_EQ(host_.Api().CheckElfHeader(52, other.data()), 0);
    other = h;
    other[1] = 'X';
    EXPECT_EQ(host_.Api().CheckElfHeader(52, other.data()), 0);
    // The header itself is intact; the stated size of 40 is below the 52 bytes of a 32-bit ELF
    // header.
    EXPECT_EQ(host_.Api().CheckElfHeader(40, h.data()), 0);
    EXPECT_NE(host_.Api().GetElfEndianess(52, h.data(), nullptr, &inst), 0);
  }
  EXPECT_EQ(host_.Api().CheckElfHeader(52, nullptr), 0);
}

TEST_F(ProgramFile, BigEndianWithoutBe8HasBigEndianCode)
{
  Load();
  std::vector<uint8_t> h(52, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
  std::copy(std::begin(ident), std::end(ident), h.begin());
  h[19] = 40;               // EM_ARM, big-endian
  // The flags word starts here, high byte first: 0x05000000. The BE8 flag 0x00800000 would be in
  // byte 37, which stays 0.
  h[36] = 0x05;             // EABI version 5, no BE8 flag
  U32 data = 9, inst = 9;
  ASSERT_EQ(host_.Api().GetElfEndianess(52, h.data(), &data, &inst), 0);
  EXPECT_EQ(data, 1u);
  EXPECT_EQ(inst, 1u);
}

TEST_F(ProgramFile, DataItemTexts)
{
  // WriteTarget stores 0x12345678 as bytes 78 56 34 12. Little-endian data reads the word back
  // unchanged, big-endian data reads 0x78563412. Three bytes fit no single item, so they are
  // listed one by one in memory order.
  const struct {
    bool bigData;
    U32 size;
    const char* text;       // DisassembleDataEx
    const char* encoding;   // DisassembleData
  } cases[] = {
    {false, 4, "DC32\t0x12345678", "12345678"},
    {false, 2, "DC16\t0x5678", "5678"},
    {false, 1, "DC8\t0x78", "78"},
    {false, 3, "DC8\t0x78, 0x56, 0x34", "345678"},
    {true, 4, "DC32\t0x78563412", "78563412"},
    {true, 2, "DC16\t0x7856", "7856"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host_.Unload();
    Load(c.bigData);
    host_.WriteTarget(0x2000, 0x12345678);
    char text[128], small[6];
    EXPECT_EQ(host_.Api().DisassembleDataEx(0x2000, c.size, text, sizeof(text)), static_cast<int>(c.size));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(host_.Api().DisassembleData(0x2000, c.size, text, sizeof(text)), static_cast<int>(c.size));
    EXPECT_STREQ(text, c.encoding);
    // Cutting the text does not change the result: six bytes hold "DC32\t" and the terminator, yet
    // 4 is returned.
    EXPECT_EQ(host_.Api().DisassembleDataEx(0x2000, c.size, small, sizeof(small)), static_cast<int>(c.size));
    EXPECT_EQ(std::string(small), std::string(c.text).substr(0, 5));   // cut to the caller's buffer
  }
  char text[128];
  EXPECT_LT(host_.Api().DisassembleDataEx(0x2000, 0, text, sizeof(text)), 1);
  EXPECT_LT(host_.Api().DisassembleDataEx(0x2000, 9, text, sizeof(text)), 1);
  EXPECT_LT(host_.Api().DisassembleDataEx(0x9000, 4, text, sizeof(text)), 1);   // unreadable
  EXPECT_LT(host_.Api().DisassembleDataEx(0x2000, 4, nullptr, 128), 1);
}

}  // namespace
}  // namespace tarsus::test
