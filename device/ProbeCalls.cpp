/*
 * Binds the table of probe calls to the linked library and lets another table take its place at
 * run time. Callers fetch the table through GetProbeCalls and call through its entries;
 * SetProbeCalls swaps one shared pointer, where null stands for the library's constant table.
 */
#include "device/ProbeCalls.h"

#include "core/Util.h"
#include "probe/include/Kestrel.h"

#include <dlfcn.h>

#include <atomic>

namespace {

// The file the probe library was loaded from, found through one of its exports.
const char* LibraryPath()
{
  // Static, so the returned pointer stays valid and the text is "" as long as dladdr has found
  // nothing.
  static char path[2049];
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ZEZIDODUZA_GetDLLVersion), &info) && info.dli_fname)
    UTIL_CopyString(path, info.dli_fname, sizeof path);
  return path;
}

// Filled by position, so the order must match the members of ProbeCalls. The compiler catches only
// differing types: SetResetType and SetResetDelay, both taking and returning an int, could be
// swapped unnoticed. Entries missing at the end would be null.
constexpr ProbeCalls kLibraryCalls = {
  ZEZIDODUZA_GetDLLVersion, ZEZIDODUZA_DEVICE_GetInfo, KESTREL_GetpFunc, LibraryPath,
  ZEZIDODUZA_ClrBPEx, ZEZIDODUZA_ClrDataEvent, ZEZIDODUZA_Close,
  // Device configuration
  ZEZIDODUZA_DEVICE_GetIndex, ZEZIDODUZA_Core2CoreName, ZEZIDODUZA_SetSpeed, ZEZIDODUZA_GetSpeed,
  ZEZIDODUZA_SetEndian, ZEZIDODUZA_SetLogFile, KESTREL_GetMemZones,
  // Session, information and commands
  ZEZIDODUZA_Open, ZEZIDODUZA_IsOpen, ZEZIDODUZA_GetFirmwareString, ZEZIDODUZA_GetSN, ZEZIDODUZA_EMU_HasCapEx,
  ZEZIDODUZA_SelectUSB, ZEZIDODUZA_EMU_SelectByUSBSN, ZEZIDODUZA_SelectIP, ZEZIDODUZA_EnableLog,
  ZEZIDODUZA_SetErrorOutHandler, ZEZIDODUZA_SetWarnOutHandler, ZEZIDODUZA_ExecCommand,
  // Connection
  ZEZIDODUZA_TIF_Select, ZEZIDODUZA_ConfigJTAG, ZEZIDODUZA_SetCoreIndex, ZEZIDODUZA_Connect,
  ZEZIDODUZA_IsConnected, ZEZIDODUZA_SetResetType, ZEZIDODUZA_SetResetDelay,
  // Run control
  ZEZIDODUZA_Reset, ZEZIDODUZA_Halt, ZEZIDODUZA_IsHalted, ZEZIDODUZA_GoEx, ZEZIDODUZA_Step,
  // Breakpoints and data events
  ZEZIDODUZA_FindBP, ZEZIDODUZA_SetBPEx, ZEZIDODUZA_GetBPInfoEx, ZEZIDODUZA_EnableSoftBPs,
  ZEZIDODUZA_SetDataEvent, ZEZIDODUZA_GetWPInfoEx,
  // Memory and download
  ZEZIDODUZA_ReadMemU8, ZEZIDODUZA_ReadMemU16, ZEZIDODUZA_ReadMemU32, ZEZIDODUZA_ReadMemU64,
  ZEZIDODUZA_ReadMemEx, ZEZIDODUZA_ReadMem, KESTREL_ReadMemZonedEx, KESTREL_ReadMemZonedU16,
  KESTREL_ReadMemZonedU32, ZEZIDODUZA_WriteU8, ZEZIDODUZA_WriteU16, ZEZIDODUZA_WriteU32, ZEZIDODUZA_WriteU64,
  KESTREL_WriteZonedU16, KESTREL_WriteZonedU32, ZEZIDODUZA_WriteMemEx, KESTREL_WriteMemZonedEx,
  ZEZIDODUZA_WriteMem, ZEZIDODUZA_BeginDownload, ZEZIDODUZA_EndDownload,
  // Trace capability and trace events
  ZEZIDODUZA_RAWTRACE_Control, KESTREL_STRACE_Control,
  // Instruction trace, SWO, sampling and power
  KESTREL_STRACE_Config, KESTREL_STRACE_Start, KESTREL_STRACE_Stop, KESTREL_STRACE_Read, KESTREL_STRACE_ReadEx,
  KESTREL_STRACE_GetInstStats, ZEZIDODUZA_SWO_DisableTarget, ZEZIDODUZA_SWO_EnableTarget, ZEZIDODUZA_SWO_Control,
  ZEZIDODUZA_SWO_ReadStimulus, ZEZIDODUZA_SWO_GetCompatibleSpeeds, ZEZIDODUZA_MeasureCPUSpeedEx,
  KESTREL_HSS_Start, KESTREL_HSS_Stop, KESTREL_HSS_Read, KESTREL_POWERTRACE_Control, KESTREL_POWERTRACE_Read,
  // QMX terminal channel
  KESTREL_QMXTERMINAL_Control, KESTREL_QMXTERMINAL_Read, KESTREL_QMXTERMINAL_Write,
};

// Atomic for the pointer alone; the table behind it has no protection against changes during use.
std::atomic<const ProbeCalls*> g_calls{nullptr};

}  // namespace

const ProbeCalls& GetProbeCalls()
{
  // Loaded once, so that the test and the dereference see the same table even if another thread
  // swaps it between them. A reference a caller already holds keeps naming the old table.
  const ProbeCalls* calls = g_calls.load();
  return calls ? *calls : kLibraryCalls;
}

void SetProbeCalls(const ProbeCalls* calls)
{
  // Keeps the pointer, not a copy: later edits to the caller's table take effect at once.
  g_calls.store(calls);
}

const ProbeCalls& LibraryProbeCalls()
{
  // Not affected by SetProbeCalls, so a replacement can still pass calls on to the library.
  return kLibraryCalls;
}
