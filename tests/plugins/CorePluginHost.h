// A small stand-in for the debugger's core plug-in host: loads a plug-in
// library through its four exports as the debugger's loader does, and answers
// the plug-in's host callbacks from an ELF program's bytes and a fake target
// memory.
#pragma once

#include "plugins/include/CorePluginApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {

struct FirmwareVariant;

// Core identifiers of the tests (family 14: Cortex-M cores).
inline constexpr uint32_t kTestCortexM4 = 0x0E000004;
inline constexpr uint32_t kTestCortexM33 = 0x0E000021;

// The loaded bytes of an ELF program and its mapping-symbol regions.
class TestProgram {
 public:
  struct Section {
    std::string name;
    uint64_t addr = 0;
    std::vector<uint8_t> bytes;
    bool exec = false;
  };
  struct Region {      // from one mapping symbol to the next, inside one section
    uint64_t start = 0;
    uint64_t end = 0;
    bool data = false;
    std::string section;
  };

  explicit TestProgram(const std::string& elf);

  const std::string& Path() const { return path_; }
  const std::vector<Section>& Sections() const { return sections_; }
  const std::vector<Region>& Regions() const { return regions_; }
  const std::vector<uint8_t>& Header() const { return header_; }
  bool Read(uint64_t addr, uint32_t size, uint8_t* out) const;

 private:
  std::string path_;
  std::vector<Section> sections_;
  std::vector<Region> regions_;
  std::vector<uint8_t> header_;
};

class CorePluginHost {
 public:
  CorePluginHost();
  ~CorePluginHost();
  CorePluginHost(const CorePluginHost&) = delete;
  CorePluginHost& operator=(const CorePluginHost&) = delete;

  static std::string PluginPath();
  static CORE_PLUGIN_CONFIG Config(uint32_t coreId, bool bigData = false, bool bigCode = false,
                                   const std::string& path = PluginPath());

  // The debugger's loading sequence; on failure false with the message the
  // debugger logs, and nothing stays loaded.
  bool Load(const CORE_PLUGIN_CONFIG& config, std::string* error);
  // Loads for a firmware variant's core and byte orders, serving its program.
  bool LoadFirmware(const FirmwareVariant& v, const TestProgram& program, std::string* error);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  const CORE_PLUGIN_API& Api() const { return api_; }
  void* Export(const char* name) const;

  // Memory served to the plug-in: program sections first, then target memory.
  void SetProgram(const TestProgram* program) { program_ = program; }
  std::map<uint64_t, uint8_t>& TargetMemory() { return target_; }
  void WriteTarget(uint64_t addr, uint32_t value, bool bigEndian = false);
  // Like the debugger's target reads on a big-endian device: aligned 2-, 4-
  // and 8-byte reads come back byte-swapped.
  void SetSwapAlignedReads(bool swap) { swapAligned_ = swap; }
  uint32_t ReadCalls() const { return readCalls_; }

  const std::vector<std::string>& Logs() const { return logs_; }
  void ClearLogs() { logs_.clear(); }

  // Slot wrappers for tests.
  int Analyze(uint64_t addr, CORE_INST_INFO* info) const { return api_.AnalyzeInst(addr, info); }
  std::string Text(uint64_t addr, uint32_t length = 0, int* result = nullptr) const;
  std::string Encoding(uint64_t addr, uint32_t length = 0) const;

 private:
  static int GetMapRange(U64, const char**, U64*, U64*);
  static int GetSymbolAt(U64, const char**, U64*, U64*);
  static int ReadMemory(U64 address, U32 size, U8* buffer);
  static int ReadImage(U64 address, U32 size, U8* buffer);
  static int GetProgramInfo(U64* info);
  static int GetRegSets(CORE_REG_SET** sets);
  static int Log(const char* text, U32 level);

  void* handle_ = nullptr;
  CORE_PLUGIN_API api_{};
  CORE_HOST_API host_{};
  const TestProgram* program_ = nullptr;
  std::map<uint64_t, uint8_t> target_;
  bool swapAligned_ = false;
  uint32_t readCalls_ = 0;
  std::vector<std::string> logs_;
};

}  // namespace tarsus::test
