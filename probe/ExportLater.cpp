// Trace, SWO, high-speed sampling, power trace and the terminal channel:
// this version of the simulated probe answers as a probe without them.
#include "probe/include/Kestrel.h"

extern "C" {

// The capability query succeeds even with no connection and stores 0, so a caller testing for any
// capability bit finds none set; another command or a null pData gets -1 and writes nothing.
int ZEZIDODUZA_RAWTRACE_Control(uint32_t Cmd, void* pData)
{
  // Command 4 reads the capabilities: none.
  if (Cmd == 4 && pData) {
    *static_cast<uint32_t*>(pData) = 0;
    return 0;
  }
  return -1;
}

// These C names are also defined in ExportTrace.cpp, ExportSwo.cpp, ExportSampling.cpp and
// ExportQmx.cpp, and a library can hold only one definition of each, so link either this file or
// those.
int KESTREL_STRACE_Config(const char*) { return -1; }
int KESTREL_STRACE_Start(void) { return -1; }
int KESTREL_STRACE_Stop(void) { return -1; }
int KESTREL_STRACE_Read(uint32_t*, uint32_t) { return -1; }

int KESTREL_STRACE_ReadEx(uint32_t*, uint32_t, KESTREL_STRACE_TIMESTAMP_INFO*, int* pNumInfo, uint32_t)
{
  // The count is zeroed before failing, so a caller that looks at it without checking the result
  // does not walk stale timestamps.
  if (pNumInfo)
    *pNumInfo = 0;
  return -1;
}

int KESTREL_STRACE_GetInstStats(void*, uint32_t, uint32_t, uint32_t, uint32_t) { return -1; }
int KESTREL_STRACE_Control(uint32_t, void*) { return -1; }
int ZEZIDODUZA_SWO_DisableTarget(uint32_t) { return -1; }
int ZEZIDODUZA_SWO_EnableTarget(uint32_t, uint32_t, int, uint32_t) { return -1; }
int ZEZIDODUZA_SWO_Control(uint32_t, void*) { return -1; }
int ZEZIDODUZA_SWO_ReadStimulus(int, uint8_t*, uint32_t) { return -1; }
int ZEZIDODUZA_SWO_GetCompatibleSpeeds(uint32_t, uint32_t, uint32_t*, uint32_t) { return -1; }
// -4 is distinct from the -1, -2 and -3 that HighSpeedSampler::Start uses for bad block lists.
int KESTREL_HSS_Start(KESTREL_HSS_MEM_BLOCK*, int, int, int) { return -4; }  // not supported
int KESTREL_HSS_Stop(void) { return -1; }
int KESTREL_HSS_Read(void*, uint32_t) { return -1; }
int KESTREL_POWERTRACE_Control(int, void*, void*) { return -1; }
int KESTREL_POWERTRACE_Read(uint64_t*, uint32_t) { return -1; }
int KESTREL_QMXTERMINAL_Control(uint32_t, void*) { return -1; }
int KESTREL_QMXTERMINAL_Read(uint32_t, char*, uint32_t) { return -1; }
int KESTREL_QMXTERMINAL_Write(uint32_t, const char*, uint32_t) { return -1; }

}  // extern "C"
