// SWO: what the target program writes to the ITM's stimulus ports.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"

using kestrel::Session;

extern "C" {

int ZEZIDODUZA_SWO_DisableTarget(uint32_t PortMask)
{
  auto t = Session::Get().Target();
  // -1 stands both for no target and for a release the target refused.
  return t && t->ReleaseSwo(PortMask) ? 0 : -1;
}

int ZEZIDODUZA_SWO_EnableTarget(uint32_t CPUSpeed, uint32_t SWOSpeed, int, uint32_t PortMask)
{
  auto t = Session::Get().Target();
  // An empty mask is refused, as it names no port to capture.
  if (!t || PortMask == 0)
    return -1;
  // The speed is checked before CaptureSwo, so a speed that cannot be derived leaves the capture
  // as it was.
  if (!kestrel::IsCompatibleSwoSpeed(CPUSpeed, SWOSpeed)) {
    Session::Get().Log(Session::kError, "SWO: " + std::to_string(SWOSpeed) + " Hz cannot be derived from a " +
                                          std::to_string(CPUSpeed) + " Hz core clock");
    return -1;
  }
  if (!t->CaptureSwo(PortMask)) {
    Session::Get().Log(Session::kError, std::string("SWO: the ") + t->Core().name + " has no ITM");
    return -1;
  }
  return 0;
}

int ZEZIDODUZA_SWO_Control(uint32_t Cmd, void* pData)
{
  auto t = Session::Get().Target();
  if (!t || Cmd != KESTREL_SWO_CMD_DROP)
    return -1;
  // With pData, the 32-bit value it points to is passed on as the amount to drop; a null pData is
  // valid and drops everything.
  if (pData)
    t->DropSwo(*static_cast<const uint32_t*>(pData));
  else
    t->DropAllSwo();
  return 0;
}

int ZEZIDODUZA_SWO_ReadStimulus(int Port, uint8_t* pData, uint32_t NumBytes)
{
  auto t = Session::Get().Target();
  // The port must lie between 0 and kPorts - 1; this is checked here, before it is used to select
  // a port's data.
  if (!t || !pData || Port < 0 || Port >= kestrel::ItmUnit::kPorts)
    return -1;
  return static_cast<int>(t->CopySwo(Port, pData, NumBytes));
}

int ZEZIDODUZA_SWO_GetCompatibleSpeeds(uint32_t CPUSpeed, uint32_t MaxSWOSpeed, uint32_t* paSWOSpeed,
                                       uint32_t NumEntries)
{
  if (!paSWOSpeed || NumEntries == 0)
    return -1;
  uint32_t n = kestrel::CompatibleSwoSpeeds(CPUSpeed, MaxSWOSpeed, paSWOSpeed, NumEntries);
  // Finding no speed is reported as -1 rather than 0, so a non-negative result means at least one
  // entry was found.
  return n > 0 ? static_cast<int>(n) : -1;
}

}  // extern "C"
