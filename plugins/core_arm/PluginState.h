// Process-wide state of the Cortex-M core support plug-in and the functions
// behind its table slots. The plug-in is called from the debugger's GUI and
// device threads; the configuration only changes under the host's device lock.
#pragma once

#include "plugins/core_arm/CodeReader.h"
#include "plugins/core_arm/ProbeAccess.h"
#include "plugins/core_arm/ThumbDisassembler.h"
#include "plugins/include/CorePluginApi.h"

#include <atomic>
#include <string>

namespace cortexm {

struct PluginState {
  CORE_HOST_API host{};
  std::atomic<bool> haveHost{false};
  std::atomic<bool> initialised{false};
  std::atomic<U32> coreId{0};
  std::atomic<bool> bigEndianData{false};
  std::atomic<bool> bigEndianCode{false};
  std::atomic<bool> v8{true};         // ARMv8-M: v8 instructions, extended exception frames
  ThumbDisassembler disassembler;
  ProbeAccess probe;

  CodeReader Reader() const
  {
    return CodeReader(haveHost ? host.ReadMemory : nullptr, bigEndianCode, bigEndianData);
  }
};

PluginState& State();

// Writes through the host's log callback when there is one.
void Log(U32 level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Copies `text` into a caller's buffer of `size` bytes, cut to fit.
void CopyText(const std::string& text, char* out, U32 size);

// Register numbering of the plug-in (DWARF numbers of ARM).
constexpr U32 kCoreRegCount = 96;     // r0-r15, s0-s31 at 64-95
constexpr U32 kCoreRegSp = 13;
constexpr U32 kCoreRegLr = 14;
constexpr U32 kCoreRegPc = 15;
constexpr U32 kCoreRegS0 = 64;
constexpr U32 kMaxUnwindReg = 15;
constexpr U32 kMaxMnemonicLength = 16;

// Slots, grouped by file.
int Init(const CORE_PLUGIN_CONFIG* config);
int Reconfigure(const CORE_PLUGIN_CONFIG* config);
int GetStaticInfo(CORE_STATIC_INFO* info, U32 size);
int AnalyzeInst(U64 address, CORE_INST_INFO* info);
int DisassembleInst(U64 address, U32 length, char* text, U32 size);
int DisassembleInstEx(U64 address, U32 length, char* text, U32 size);
int DisassembleData(U64 address, U32 itemSize, char* text, U32 size);
int DisassembleDataEx(U64 address, U32 itemSize, char* text, U32 size);
int GetMapSymPrefix(char* prefix, U32 size);
int ClassifyMapSym(const char* name, U32* kind, char* label, U32 size);
int GetElfEndianess(U32 headerSize, const U8* header, U32* dataEndianness, U32* instEndianness);
int CheckElfHeader(U32 headerSize, const U8* header);
U32 GetBPFlags(U64 address);
int InitSemihosting(const char* config);
int DeinitSemihosting();

int ReadReg(U32 probeIndex, U32 size, U64* value);
int ReadRegs(U32 count, const U32* probeIndices, U32 byteSize, U64* values, U8* status);
int WriteReg(U32 probeIndex, U32 size, const U64* value);
int ReadCPReg(const char* name, U32 size, U64* value);
int WriteCPReg(const char* name, U32 size, const U64* value);
U32 GetKestrelRegIndex(U32 coreIndex);
int GetCPUMode(U32* mode);
int GetExecMode(U32* mode);
int GetCPUModeText(U32 mode, char* text, U32 size);
int GetCoreName(U32 coreId, char* text, U32 size);
int GetCpuSVDFile(U32 coreId, char* path, U32 size);
int GetPeriphSVDFile(U32 coreId, char* path, U32 size);
int HandleSemihosting(U32 pc, U32* operation, U64* operandAddress);
int CompleteSemihosting(I64 result);

int GetUnwindRules(CORE_REG_SET* regs, CORE_UNWIND_QUERY* query);
int GetFrameName(const CORE_REG_SET* regs, char* text, U32 size);

}  // namespace cortexm
