// Helpers for tests that drive the probe library directly: a connected
// session on a device, firmware download, symbols and disassembly.
#pragma once

#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisterAccess.h"
#include "probe/include/KestrelRegisters.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {

// Function and object addresses of an ELF file (Thumb bit cleared).
std::map<std::string, uint32_t> SymbolAddresses(const std::string& elf);

// Writes the ELF file's load segments at their load addresses through the
// download bracket; false when a byte could not be written.
bool DownloadElf(const std::string& elf);

struct Instruction {
  uint32_t addr = 0;
  unsigned length = 0;
  std::string mnemonic;
  std::string operands;
};
// objdump -d of the range [start, stop), instructions only.
std::vector<Instruction> Disassemble(const std::string& elf, uint32_t start, uint32_t stop);

// Polls the halt state until the target halts; false when it did not within
// the limit (a liveness bound, not a timing check).
bool WaitHalted(int limitMs = 20000);

uint32_t Reg(uint32_t index);
uint32_t Word(uint32_t addr);
void SetReg(uint32_t index, uint32_t value);
// Writes Thumb half-words at `addr`.
void WriteCode(uint32_t addr, const std::vector<uint16_t>& halfwords);

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { KESTREL_SIM_Restart(); }
  void TearDown() override { KESTREL_SIM_Restart(); }
  // Opens the probe, selects the device and connects (fatal on failure).
  void Connect(const char* device);
};

// A firmware variant downloaded on its device and reset.
class FirmwareTest : public ProbeTest {
 protected:
  void Load(const std::string& variant, const char* device = "MK66FN2M0XXX18");
  uint32_t Sym(const std::string& name) const;
  // Sets a breakpoint on `function`, runs and waits for the halt there.
  void RunTo(const std::string& function);

  const FirmwareVariant* fw_ = nullptr;
  std::map<std::string, uint32_t> symbols_;
};

}  // namespace tarsus::test
