// Run control, breakpoints, data events and registers.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisterAccess.h"
#include "probe/include/KestrelRegisters.h"

using kestrel::Session;

namespace {

// As a handle this value means all breakpoints or all data events. Passed as a signed int it is
// -1.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// SizeOfStruct is left as the caller set it. Both lookups in ZEZIDODUZA_GetBPInfoEx fill the
// structure through here.
void Fill(KESTREL_BP_INFO* info, const kestrel::CodeBreakpoint& b)
{
  info->Handle = b.handle;
  info->Addr = b.addr;
  info->Type = b.type;
  info->ImpFlags = b.impFlags;
  info->UseCnt = 1;
}

}  // namespace

extern "C" {

int ZEZIDODUZA_MeasureCPUSpeedEx(uint32_t RAMAddr, int, int)
{
  auto t = Session::Get().Target();
  // The measurement runs a loop in RAM on a halted core.
  if (!t || !t->IsHalted() || !t->IsRam(RAMAddr, 64))
    return -1;
  // No loop is run and the RAM is not touched: the simulated clock is known, so the checks above
  // only keep to the conditions of a real measurement.
  return static_cast<int>(t->ClockHz());
}

int ZEZIDODUZA_Reset(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->Reset();
  return 0;
}

int ZEZIDODUZA_Halt(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->Halt();
  return 0;
}

int ZEZIDODUZA_IsHalted(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  // The result has three values. A caller that tests only for non-zero would take the -1 for a
  // missing target as halted.
  return t->IsHalted() ? 1 : 0;
}

// Both arguments are ignored; the core simply resumes.
int ZEZIDODUZA_GoEx(uint32_t, uint32_t)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  t->Go();
  return 0;
}

int ZEZIDODUZA_Step(void)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  return t->Step() ? 0 : -1;
}

// Without a target the result is 0, not -1, because it is a handle: -1 passed on to
// ZEZIDODUZA_ClrBPEx would clear every breakpoint. ZEZIDODUZA_SetBPEx follows the same rule.
int ZEZIDODUZA_FindBP(uint32_t Addr)
{
  auto t = Session::Get().Target();
  return t ? static_cast<int>(t->FindBreakpoint(Addr)) : 0;
}

int ZEZIDODUZA_SetBPEx(uint32_t Addr, uint32_t TypeFlags)
{
  auto t = Session::Get().Target();
  return t ? static_cast<int>(t->SetBreakpoint(Addr, TypeFlags)) : 0;
}

int ZEZIDODUZA_ClrBPEx(int BPHandle)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  // This test has to come before the single clear, which would otherwise look for a breakpoint
  // with that handle.
  if (static_cast<uint32_t>(BPHandle) == kAll) {
    t->ClearAllBreakpoints();
    return 0;
  }
  return t->ClearBreakpoint(static_cast<uint32_t>(BPHandle)) ? 0 : -1;
}

int ZEZIDODUZA_GetBPInfoEx(int iBP, KESTREL_BP_INFO* pInfo)
{
  auto t = Session::Get().Target();
  if (!t || !pInfo || pInfo->SizeOfStruct < sizeof(KESTREL_BP_INFO))
    return -1;
  std::vector<kestrel::CodeBreakpoint> list = t->Breakpoints();
  // An index of -1 searches by the handle the caller put into pInfo; other values are positions in
  // the list. Both ways return the total on success. With 3 breakpoints, index 2 fills in the last
  // one and returns 3, while index 3 returns -1.
  if (iBP == -1) {
    for (const kestrel::CodeBreakpoint& b : list)
      if (b.handle == pInfo->Handle) {
        Fill(pInfo, b);
        return static_cast<int>(list.size());
      }
    return -1;
  }
  if (iBP < 0 || static_cast<size_t>(iBP) >= list.size())
    return -1;
  Fill(pInfo, list[static_cast<size_t>(iBP)]);
  return static_cast<int>(list.size());
}

// The setting belongs to the session, so it can be made before connecting.
int ZEZIDODUZA_EnableSoftBPs(int Enable)
{
  Session::Get().SetSoftBreakpoints(Enable != 0);
  return 0;
}

int ZEZIDODUZA_SetDataEvent(KESTREL_DATA_EVENT* pEvent, uint32_t* pHandle)
{
  // Arguments are checked before the connection, so a structure that is too small gives the
  // argument error even without a target.
  if (!pEvent || !pHandle || pEvent->SizeOfStruct < sizeof(KESTREL_DATA_EVENT))
    return KESTREL_ERR_ARGUMENT;
  auto t = Session::Get().Target();
  if (!t)
    return KESTREL_ERR_NOT_CONNECTED;
  return t->SetDataEvent(*pEvent, pHandle);
}

int ZEZIDODUZA_ClrDataEvent(uint32_t Handle)
{
  auto t = Session::Get().Target();
  if (!t)
    return KESTREL_ERR_NOT_CONNECTED;
  if (Handle == kAll) {
    t->ClearAllDataEvents();
    return 0;
  }
  return t->ClearDataEvent(Handle) ? 0 : KESTREL_ERR_UNKNOWN_HANDLE;
}

int ZEZIDODUZA_GetWPInfoEx(int iWP, KESTREL_WP_INFO* pInfo)
{
  auto t = Session::Get().Target();
  if (!t)
    return KESTREL_ERR_NOT_CONNECTED;
  std::vector<kestrel::DataEvent> events = t->DataEvents();
  // Asking for the count does not touch pInfo, which may then be null. Unlike
  // ZEZIDODUZA_GetBPInfoEx, a lookup by index returns 0 on success and not the total.
  if (iWP == -1)
    return static_cast<int>(events.size());
  if (!pInfo || pInfo->SizeOfStruct < sizeof(KESTREL_WP_INFO) || iWP < 0 ||
      static_cast<size_t>(iWP) >= events.size())
    return KESTREL_ERR_ARGUMENT;
  const kestrel::DataEvent& d = events[static_cast<size_t>(iWP)];
  pInfo->Handle = d.handle;
  pInfo->Addr = d.event.Addr;
  // This is the widened mask stored with the event, which can differ from the one requested; the
  // data and access fields are returned as they were set.
  pInfo->AddrMask = d.widenedMask;
  pInfo->Data = d.event.Data;
  pInfo->DataMask = d.event.DataMask;
  pInfo->Access = d.event.Access;
  pInfo->AccessMask = d.event.AccessMask;
  pInfo->HitCount = d.hitCount;
  pInfo->Reserved = 0;
  return 0;
}

int KESTREL_ReadRegByIndex(uint32_t index, uint64_t* value)
{
  auto t = Session::Get().Target();
  if (!t || !value)
    return -1;
  return t->ReadReg(index, value) ? 0 : -1;
}

int KESTREL_WriteRegByIndex(uint32_t index, uint64_t value)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  return t->WriteReg(index, value) ? 0 : -1;
}

int KESTREL_ReadRegsByIndex(const uint32_t* indices, uint32_t count, uint64_t* values, uint8_t* status)
{
  auto t = Session::Get().Target();
  if (!t || !indices || !values || !status)
    return -1;
  int read = 0;
  // A register that cannot be read does not end the loop. If the second of three fails, its value
  // is 0, the status bytes are 0, 1, 0 and the result is 2, so callers must look at the status to
  // know which values count.
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = t->ReadReg(indices[i], &values[i]);
    if (!ok)
      values[i] = 0;
    status[i] = ok ? 0 : 1;
    read += ok ? 1 : 0;
  }
  return read;
}

int KESTREL_ReadCPRegByName(const char* name, uint64_t* value)
{
  auto t = Session::Get().Target();
  if (!t || !name || !value)
    return -1;
  return t->ReadNamedReg(name, value) ? 0 : -1;
}

int KESTREL_WriteCPRegByName(const char* name, uint64_t value)
{
  auto t = Session::Get().Target();
  if (!t || !name)
    return -1;
  return t->WriteNamedReg(name, value) ? 0 : -1;
}

}  // extern "C"
