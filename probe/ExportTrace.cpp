// Instruction trace, its statistics and trace events.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"

#include <strings.h>

#include <cstdlib>
#include <string>

using kestrel::Session;

extern "C" {

int ZEZIDODUZA_RAWTRACE_Control(uint32_t Cmd, void* pData)
{
  // The capabilities are answered without looking for a target, so they can be queried before
  // connecting.
  if (Cmd != KESTREL_RAWTRACE_CMD_GET_CAPS || !pData)
    return -1;
  *static_cast<uint32_t*>(pData) = KESTREL_RAWTRACE_CAP_INST_STATS;
  return 0;
}

int KESTREL_STRACE_Config(const char* sConfig)
{
  // "PortWidth=<n>": the trace port's pins, 1, 2 or 4.
  static const char kKey[] = "PortWidth";
  // sizeof counts the terminator, so 1 is taken off to compare just the 9 letters of the key, in
  // either case.
  if (!sConfig || strncasecmp(sConfig, kKey, sizeof kKey - 1) != 0)
    return -1;
  const char* value = sConfig + sizeof kKey - 1;
  while (*value == ' ')
    ++value;
  // Spaces may stand before the equals sign, but anything else there fails, so a longer key such
  // as "PortWidths=4" is refused.
  if (*value++ != '=')
    return -1;
  char* end = nullptr;
  long width = std::strtol(value, &end, 10);
  while (end && *end == ' ')
    ++end;
  // Text without digits gives width 0 and fails here; "4 " passes, while "4x" leaves end on the x
  // and fails. The width is only checked, not stored.
  if (!end || *end != '\0' || (width != 1 && width != 2 && width != 4))
    return -1;
  return 0;
}

int KESTREL_STRACE_Start(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->StartTrace();
  return 0;
}

int KESTREL_STRACE_Stop(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->StopTrace();
  return 0;
}

int KESTREL_STRACE_ReadEx(uint32_t* paItem, uint32_t NumItems, KESTREL_STRACE_TIMESTAMP_INFO* paInfo, int* pNumInfo,
                          uint32_t)
{
  if (pNumInfo)
    *pNumInfo = 0;
  auto t = Session::Get().Target();
  if (!t || !paItem)
    return -1;
  // Timestamps need the array, the count pointer and the session's setting together. If one is
  // missing, ReadTrace gets null and a given count stays 0, which tells the caller that paInfo was
  // not filled.
  KESTREL_STRACE_TIMESTAMP_INFO* info = paInfo && pNumInfo && Session::Get().TraceTimestamps() ? paInfo : nullptr;
  int read = t->ReadTrace(paItem, info, NumItems);
  if (read > 0 && info)
    *pNumInfo = read;
  return read;
}

int KESTREL_STRACE_Read(uint32_t* paItem, uint32_t NumItems)
{
  return KESTREL_STRACE_ReadEx(paItem, NumItems, nullptr, nullptr, 0);
}

int KESTREL_STRACE_GetInstStats(void* paItem, uint32_t Addr, uint32_t NumItems, uint32_t ItemSize, uint32_t)
{
  // The two totals alone take 2 items, and the rest must split evenly between the two kinds of
  // count.
  if (!paItem || ItemSize != sizeof(uint64_t) || NumItems < 2 || NumItems % 2 != 0)
    return -1;
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  // NumItems = 10 covers (10 - 2) / 2 = 4 half-words: items 0 to 3 are fetch counts, 4 their
  // total, 5 to 8 the not-executed counts and 9 their total.
  t->ReadFetchCounts(Addr, (NumItems - 2) / 2, static_cast<uint64_t*>(paItem));
  return static_cast<int>(NumItems);
}

int KESTREL_STRACE_Control(uint32_t Cmd, void* pData)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  if (Cmd == KESTREL_STRACE_CMD_CLR_ALL_EVENTS) {
    t->ClearTraceEvents();
    return 0;
  }
  if (Cmd != KESTREL_STRACE_CMD_SET_EVENT || !pData)
    return -1;
  const auto* e = static_cast<const KESTREL_STRACE_EVENT_INFO*>(pData);
  // The address field is wider than the target's address space, so larger values are refused here
  // before the cast below could cut them.
  if (e->SizeOfStruct < sizeof(KESTREL_STRACE_EVENT_INFO) || e->Type != 0 || e->Op > 1 || e->Addr > 0xFFFFFFFFu)
    return -1;
  // Bit 0, which marks Thumb code in a function address, is cleared: 0x08000101 becomes the
  // instruction address 0x08000100.
  t->AddTraceEvent(e->Op == 1, static_cast<uint32_t>(e->Addr) & ~1u);
  return 0;
}

}  // extern "C"
