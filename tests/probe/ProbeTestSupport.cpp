/*
 * Brings a simulated target to a known state for the probe tests and reads back what it did.
 * Loading firmware finds the variant, collects its symbols, connects, writes the load segments and
 * resets, leaving the core halted. Tests then look up addresses by symbol, set breakpoints, start
 * the core and poll until it halts. The register and memory helpers report a failed probe call as
 * a test failure, so callers can use the returned value directly.
 */
#include "tests/probe/ProbeTestSupport.h"

#include "tests/support/CrossTools.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tarsus::test {

std::map<std::string, uint32_t> SymbolAddresses(const std::string& elf)
{
  std::map<std::string, uint32_t> symbols;
  for (const RefSymbol& s : ReadelfSymbols(elf)) {
    if (s.name.empty() || (s.type != "FUNC" && s.type != "OBJECT"))
      continue;
    uint32_t value = static_cast<uint32_t>(s.value);
    // Bit 0 of a function symbol marks Thumb code and is not part of the address: 0x1A5 becomes
    // 0x1A4, which can be compared with the PC. Data keeps its low bit, since a byte object may
    // sit at an odd address. For a repeated name the first entry wins.
    symbols.emplace(s.name, s.type == "FUNC" ? value & ~1u : value);
  }
  return symbols;
}

bool DownloadElf(const std::string& elf)
{
  std::ifstream in(elf, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (ZEZIDODUZA_BeginDownload(0) != 0)
    return false;
  bool ok = true;
  for (const RefSegment& seg : ReadelfSegments(elf)) {
    // A segment without file bytes, such as one holding only zero-initialised data, has nothing to
    // write.
    if (seg.type != "LOAD" || seg.filesz == 0)
      continue;
    if (seg.offset + seg.filesz > file.size())
      return false;
    // Uses the physical address, so initialised data lands where the startup code copies it from,
    // not where it is used at run time.
    int n = ZEZIDODUZA_WriteMemEx(static_cast<uint32_t>(seg.paddr), static_cast<uint32_t>(seg.filesz),
                                  file.data() + seg.offset, 0);
    ok = ok && n == static_cast<int>(seg.filesz);
  }
  // EndDownload stands first in the condition so that it still runs after a short write.
  return ZEZIDODUZA_EndDownload() >= 0 && ok;
}

std::vector<Instruction> Disassemble(const std::string& elf, uint32_t start, uint32_t stop)
{
  std::vector<Instruction> result;
  std::ostringstream a, b;
  a << "--start-address=0x" << std::hex << start;
  b << "--stop-address=0x" << std::hex << stop;
  std::istringstream out(RunCrossTool("objdump", {"-d", a.str(), b.str(), elf}));
  std::string line;
  while (std::getline(out, line)) {
    // "  cc:\t4a08      \tldr\tr2, [pc, #32]"
    size_t colon = line.find(":\t");
    // Headings and symbol lines such as "000000cc <main>:" have no tab after the colon and are
    // skipped.
    if (colon == std::string::npos)
      continue;
    std::vector<std::string> fields;
    std::istringstream parts(line.substr(colon + 2));
    std::string field;
    while (std::getline(parts, field, '\t'))
      fields.push_back(field);
    // A leading dot marks a directive such as .word, which is literal data between instructions.
    if (fields.size() < 2 || fields[1].empty() || fields[1][0] == '.')
      continue;
    Instruction ins;
    ins.addr = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    // Two hex digits make one byte: "4a08" gives length 2 and "f000 f8b2" gives 4. Padding and the
    // inner space are not counted.
    for (char c : fields[0])
      if (std::isxdigit(static_cast<unsigned char>(c)))
        ++ins.length;
    ins.length /= 2;
    ins.mnemonic = fields[1];
    ins.operands = fields.size() > 2 ? fields[2] : "";
    result.push_back(ins);
  }
  return result;
}

bool WaitHalted(int limitMs)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < until) {
    int state = ZEZIDODUZA_IsHalted();
    // A negative state is an error and ends the wait at once with false, without using up the
    // limit.
    if (state != 0)
      return state > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

uint32_t Reg(uint32_t index)
{
  uint64_t v = 0;
  EXPECT_EQ(KESTREL_ReadRegByIndex(index, &v), 0) << kKestrelRegNames[index];
  return static_cast<uint32_t>(v);
}

uint32_t Word(uint32_t addr)
{
  uint32_t v = 0;
  // Starts nonzero, so the check below passes only if the probe really stored a zero status.
  uint8_t status = 1;
  EXPECT_EQ(ZEZIDODUZA_ReadMemU32(addr, 1, &v, &status), 1) << std::hex << addr;
  EXPECT_EQ(status, 0);
  return v;
}

void SetReg(uint32_t index, uint32_t value)
{
  ASSERT_EQ(KESTREL_WriteRegByIndex(index, value), 0) << kKestrelRegNames[index];
}

void WriteCode(uint32_t addr, const std::vector<uint16_t>& halfwords)
{
  // The half-words go out in host byte order, which matches the target's on a little-endian host.
  ASSERT_EQ(ZEZIDODUZA_WriteMemEx(addr, static_cast<uint32_t>(halfwords.size() * 2), halfwords.data(), 0),
            static_cast<int>(halfwords.size() * 2));
}

void ProbeTest::Connect(const char* device)
{
  // Open reports success with a null pointer, unlike the calls after it. The device is selected
  // before connecting.
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  char answer[256] = {};
  std::string command = std::string("device=") + device;
  ASSERT_EQ(ZEZIDODUZA_ExecCommand(command.c_str(), answer, sizeof answer), 0) << answer;
  ASSERT_EQ(ZEZIDODUZA_Connect(), 0);
  ASSERT_TRUE(ZEZIDODUZA_IsConnected());
}

void FirmwareTest::Load(const std::string& variant, const char* device)
{
  fw_ = FindFirmware(variant);
  ASSERT_NE(fw_, nullptr) << variant;
  symbols_ = SymbolAddresses(fw_->Elf());
  Connect(device);
  ASSERT_TRUE(DownloadElf(fw_->Elf()));
  // The reset makes the core start from the image just written. It must stay halted, so that a
  // test can set breakpoints or start a trace before the first instruction.
  ASSERT_EQ(ZEZIDODUZA_Reset(), 0);
  ASSERT_EQ(ZEZIDODUZA_IsHalted(), 1);
}

uint32_t FirmwareTest::Sym(const std::string& name) const
{
  auto it = symbols_.find(name);
  EXPECT_NE(it, symbols_.end()) << name;
  // An unknown name fails the test but does not end it; the caller goes on with address 0.
  return it == symbols_.end() ? 0 : it->second;
}

void FirmwareTest::RunTo(const std::string& function)
{
  int bp = ZEZIDODUZA_SetBPEx(Sym(function), KESTREL_BP_TYPE_ANY);
  ASSERT_NE(bp, 0);
  ASSERT_EQ(ZEZIDODUZA_GoEx(0, 1), 0);
  ASSERT_TRUE(WaitHalted());
  ASSERT_EQ(Reg(KREG_PC), Sym(function));
  // Removes only its own breakpoint, so others set by the test stay in force.
  ASSERT_EQ(ZEZIDODUZA_ClrBPEx(bp), 0);
}

}  // namespace tarsus::test
