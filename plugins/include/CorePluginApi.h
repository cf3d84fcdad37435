// Binary interface between the debugger and a target core support plug-in:
// the four exports, the 40-slot plug-in table, the 7 host callbacks and the
// records that cross the boundary. Offsets and sizes are interface format:
// both sides of the boundary include this header, and the static_asserts
// below keep the layout of a 64-bit build.
#pragma once

#include "core/Types.h"

#include <cstddef>

// Where the caller's value of a register was saved (104 bytes, defined by
// the DWARF layer); the plug-in interface only passes arrays of them.
struct ELF_SYM_LOC;

extern "C" {

// Built by the host, passed to Init and Reconfigure.
struct CORE_PLUGIN_CONFIG {
  U32 coreId;              // top byte selects the architecture family
  U32 dataEndianness;      // 0 little, 1 big
  U32 instEndianness;      // 0 little, 1 big
  char path[2048];         // zero-terminated path of the plug-in file
};

// Filled by GetStaticInfo; the host zeroes it before the call.
struct CORE_STATIC_INFO {
  U32 wordSize;            // 0x00
  U32 regCount;            // 0x04
  U32 regSize;             // 0x08, at most 8
  U32 pcSize;              // 0x0C, at most 8
  U32 spSize;              // 0x10, at most 8
  U32 unused14[9];         // 0x14-0x37, not read by the host
  U32 instAlignment;       // 0x38
  U32 minInstLength;       // 0x3C
  U32 maxInstLength;       // 0x40
  U32 maxMnemonicLength;   // 0x44
  U32 probeRegCount;       // 0x48, capacity of the engine's register cache
  U32 maxUnwindRegIndex;   // 0x4C
  U32 spIndex;             // 0x50
  U32 lrIndex;             // 0x54
  U32 pcIndex;             // 0x58
  U32 raIndex;             // 0x5C
  U32 cfaIndex;            // 0x60
  U32 unused64;            // 0x64
};

// Flag bits of CORE_INST_INFO::flags.
enum : U32 {
  CORE_INST_BRANCH = 1u << 0,
  CORE_INST_COND_BRANCH = 1u << 1,
  CORE_INST_INDIRECT = 1u << 2,       // target field: an address the instruction refers to
  CORE_INST_CALL = 1u << 3,
  CORE_INST_RETURN = 1u << 4,
  CORE_INST_TARGET_IN_MEMORY = 1u << 5,  // the target is the word at the target field
  CORE_INST_DIRECT_TARGET = 1u << 6,
  CORE_INST_LEAVES_FLOW = 1u << 8,
  CORE_INST_NOP = 1u << 9,
  CORE_INST_CONDITIONAL = 1u << 10,
  CORE_INST_STEP_OVER = 1u << 31,     // run control steps over it on resume
};

// Encoding kind 2: two halfwords, shown with their halves exchanged.
enum : U32 { CORE_ENCODING_HALFWORDS = 2 };

// One decoded instruction, filled by AnalyzeInst.
struct CORE_INST_INFO {
  U32 encodingKind;
  I32 length;              // 0 or negative: no valid instruction
  U64 target;              // branch target, or the address the instruction refers to
  U32 spChange;            // copied by the host; as I32 the stack-pointer change, a push negative
  U32 flags;
};

// One register set of one frame; owned by the host.
struct CORE_REG_SET {
  U64 funcStart;
  U64 funcEnd;             // exclusive, at most 0x100000000
  U32 count;               // maximum unwindable register index + 1
  U32 valueSize;           // 8
  U64* values;             // register n at n * 8
  U8* status;              // 0 valid, 1 not available, 3 not yet determined
  ELF_SYM_LOC* rules;      // count records of 104 bytes
};

struct CORE_UNWIND_QUERY {
  U32 raIndex;             // in: the static one; out: the one this frame uses
  U32 regCount;
  U64 reserved;
  ELF_SYM_LOC* rules;      // the register set's rule array
};

// A region of the program image behind the host's image callbacks.
struct CORE_IMAGE_REGION {
  U64 address;
  U64 imageAddress;        // the address by which reads find the bytes
  U32 size;
  U32 pad;
  const U8* data;
};

// Slots of the plug-in table.
typedef int (*CORE_InitFunc)(const CORE_PLUGIN_CONFIG* config);
typedef int (*CORE_ReconfigureFunc)(const CORE_PLUGIN_CONFIG* config);
typedef int (*CORE_ReadRegFunc)(U32 probeIndex, U32 size, U64* value);
typedef int (*CORE_ReadRegsFunc)(U32 count, const U32* probeIndices, U32 byteSize, U64* values,
                                 U8* status);
typedef int (*CORE_WriteRegFunc)(U32 probeIndex, U32 size, const U64* value);
typedef int (*CORE_ReadCPRegFunc)(const char* name, U32 size, U64* value);
typedef int (*CORE_WriteCPRegFunc)(const char* name, U32 size, const U64* value);
typedef int (*CORE_GetStaticInfoFunc)(CORE_STATIC_INFO* info, U32 size);
typedef int (*CORE_GetModeFunc)(U32* mode);
typedef U32 (*CORE_GetBPFlagsFunc)(U64 address);
typedef int (*CORE_GetUnwindRulesFunc)(CORE_REG_SET* regs, CORE_UNWIND_QUERY* query);
typedef int (*CORE_AnalyzeInstFunc)(U64 address, CORE_INST_INFO* info);
typedef U32 (*CORE_GetKestrelRegIndexFunc)(U32 coreIndex);
typedef int (*CORE_GetCPUModeTextFunc)(U32 mode, char* text, U32 size);
typedef int (*CORE_GetCoreNameFunc)(U32 coreId, char* text, U32 size);
typedef int (*CORE_GetSVDFileFunc)(U32 coreId, char* path, U32 size);
typedef int (*CORE_GetFrameNameFunc)(const CORE_REG_SET* regs, char* text, U32 size);
typedef int (*CORE_DisassembleFunc)(U64 address, U32 length, char* text, U32 size);
typedef int (*CORE_GetMapSymPrefixFunc)(char* prefix, U32 size);
typedef int (*CORE_ClassifyMapSymFunc)(const char* name, U32* kind, char* label, U32 size);
typedef int (*CORE_GetElfEndianessFunc)(U32 headerSize, const U8* header, U32* dataEndianness,
                                        U32* instEndianness);
typedef int (*CORE_NotifyFunc)(void);
typedef int (*CORE_InitSemihostingFunc)(const char* config);
typedef int (*CORE_HandleSemihostingFunc)(U32 pc, U32* operation, U64* operandAddress);
typedef int (*CORE_CompleteSemihostingFunc)(I64 result);
typedef int (*CORE_GetScriptEventBodyFunc)(U32 event, char* body, U32 size);
typedef int (*CORE_CheckElfHeaderFunc)(U32 headerSize, const U8* header);

// The plug-in table: 40 function pointers; a null slot is "not provided".
struct CORE_PLUGIN_API {
  CORE_InitFunc Init;                               // 0
  void* reserved1;                                  // 1, never called
  CORE_ReconfigureFunc Reconfigure;                 // 2
  CORE_ReadRegFunc ReadReg;                         // 3
  CORE_ReadRegsFunc ReadRegs;                       // 4
  CORE_WriteRegFunc WriteReg;                       // 5
  CORE_ReadCPRegFunc ReadCPReg;                     // 6
  CORE_WriteCPRegFunc WriteCPReg;                   // 7
  void* reserved8;                                  // 8, never called
  CORE_GetStaticInfoFunc GetStaticInfo;             // 9
  CORE_GetModeFunc GetCPUMode;                      // 10
  CORE_GetModeFunc GetExecMode;                     // 11
  CORE_GetBPFlagsFunc GetBPFlags;                   // 12
  CORE_GetUnwindRulesFunc GetUnwindRules;           // 13
  CORE_AnalyzeInstFunc AnalyzeInst;                 // 14
  CORE_GetKestrelRegIndexFunc GetKestrelRegIndex;   // 15
  CORE_GetCPUModeTextFunc GetCPUModeText;           // 16
  CORE_GetCoreNameFunc GetCoreName;                 // 17
  CORE_GetSVDFileFunc GetCpuSVDFile;                // 18
  CORE_GetSVDFileFunc GetPeriphSVDFile;             // 19
  CORE_GetFrameNameFunc GetFrameName;               // 20
  CORE_DisassembleFunc DisassembleInst;             // 21
  CORE_DisassembleFunc DisassembleInstEx;           // 22
  CORE_DisassembleFunc DisassembleData;             // 23
  CORE_DisassembleFunc DisassembleDataEx;           // 24
  CORE_GetMapSymPrefixFunc GetMapSymPrefix;         // 25
  CORE_ClassifyMapSymFunc ClassifyMapSym;           // 26
  CORE_GetElfEndianessFunc GetElfEndianess;         // 27
  void* reserved28;                                 // 28, never called
  CORE_NotifyFunc OnConnect;                        // 29
  CORE_NotifyFunc OnBeforeDisconnect;               // 30
  CORE_NotifyFunc InitExecState;                    // 31
  CORE_NotifyFunc OnHalt;                           // 32
  CORE_NotifyFunc OnBeforeResume;                   // 33
  CORE_InitSemihostingFunc InitSemihosting;         // 34
  CORE_NotifyFunc DeinitSemihosting;                // 35
  CORE_HandleSemihostingFunc HandleSemihosting;     // 36
  CORE_CompleteSemihostingFunc CompleteSemihosting; // 37
  CORE_GetScriptEventBodyFunc GetScriptEventBody;   // 38
  CORE_CheckElfHeaderFunc CheckElfHeader;           // 39
};

// Host callbacks handed to the plug-in; valid for the life of the process.
typedef int (*CORE_HostGetMapRangeFunc)(U64 address, const char** name, U64* start, U64* end);
typedef int (*CORE_HostGetSymbolAtFunc)(U64 address, const char** name, U64* start, U64* end);
typedef int (*CORE_HostReadMemoryFunc)(U64 address, U32 size, U8* buffer);
typedef int (*CORE_HostReadImageFunc)(U64 address, U32 size, U8* buffer);
typedef int (*CORE_HostGetProgramInfoFunc)(U64* info);
typedef int (*CORE_HostGetRegSetsFunc)(CORE_REG_SET** sets);
typedef int (*CORE_HostLogFunc)(const char* text, U32 level);

struct CORE_HOST_API {
  CORE_HostGetMapRangeFunc GetMapRange;       // 0
  CORE_HostGetSymbolAtFunc GetSymbolAt;       // 1
  CORE_HostReadMemoryFunc ReadMemory;         // 2
  CORE_HostReadImageFunc ReadImage;           // 3
  CORE_HostGetProgramInfoFunc GetProgramInfo; // 4
  CORE_HostGetRegSetsFunc GetRegSets;         // 5
  CORE_HostLogFunc Log;                       // 6
};

// Log levels of CORE_HOST_API::Log.
enum : U32 { CORE_LOG_ERROR = 0, CORE_LOG_WARNING = 1, CORE_LOG_INFO = 2 };

// The exports, looked up by name in this order.
typedef int (*CORE_PLUGIN_GetAPIFunc)(CORE_PLUGIN_API* api, U32 size);
typedef int (*CORE_PLUGIN_SetAPIFunc)(const CORE_HOST_API* host, U32 size);
typedef int (*CORE_PLUGIN_GetVersionFunc)(U32* version);
typedef int (*CORE_PLUGIN_GetNameFunc)(char* name, U32 size);

}  // extern "C"

inline constexpr const char* kCorePluginExportNames[4] = {
  "CORE_PLUGIN_GetAPI", "CORE_PLUGIN_SetAPI", "CORE_PLUGIN_GetVersion", "CORE_PLUGIN_GetName"};
inline constexpr U32 kCorePluginApiSize = 320;
inline constexpr U32 kCoreHostApiSize = 56;
inline constexpr U32 kCoreStaticInfoSize = 104;
inline constexpr U32 kElfSymLocSize = 104;

static_assert(sizeof(CORE_PLUGIN_CONFIG) == 2060, "CORE_PLUGIN_CONFIG layout");
static_assert(offsetof(CORE_PLUGIN_CONFIG, path) == 12, "CORE_PLUGIN_CONFIG layout");
static_assert(sizeof(CORE_STATIC_INFO) == kCoreStaticInfoSize, "CORE_STATIC_INFO layout");
static_assert(offsetof(CORE_STATIC_INFO, instAlignment) == 0x38, "CORE_STATIC_INFO layout");
static_assert(offsetof(CORE_STATIC_INFO, probeRegCount) == 0x48, "CORE_STATIC_INFO layout");
static_assert(offsetof(CORE_STATIC_INFO, cfaIndex) == 0x60, "CORE_STATIC_INFO layout");
static_assert(sizeof(CORE_INST_INFO) == 24, "CORE_INST_INFO layout");
static_assert(offsetof(CORE_INST_INFO, target) == 8, "CORE_INST_INFO layout");
static_assert(offsetof(CORE_INST_INFO, spChange) == 16, "CORE_INST_INFO layout");
static_assert(offsetof(CORE_INST_INFO, flags) == 20, "CORE_INST_INFO layout");
static_assert(sizeof(CORE_REG_SET) == 48, "CORE_REG_SET layout");
static_assert(offsetof(CORE_REG_SET, rules) == 40, "CORE_REG_SET layout");
static_assert(sizeof(CORE_UNWIND_QUERY) == 24, "CORE_UNWIND_QUERY layout");
static_assert(sizeof(CORE_IMAGE_REGION) == 32, "CORE_IMAGE_REGION layout");
static_assert(sizeof(CORE_PLUGIN_API) == kCorePluginApiSize, "CORE_PLUGIN_API layout");
static_assert(offsetof(CORE_PLUGIN_API, AnalyzeInst) == 14 * 8, "CORE_PLUGIN_API layout");
static_assert(offsetof(CORE_PLUGIN_API, CheckElfHeader) == 39 * 8, "CORE_PLUGIN_API layout");
static_assert(sizeof(CORE_HOST_API) == kCoreHostApiSize, "CORE_HOST_API layout");
static_assert(offsetof(CORE_HOST_API, Log) == 6 * 8, "CORE_HOST_API layout");
