// High-speed sampling and power measurement.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"

#include <algorithm>

using kestrel::Session;

extern "C" {

int KESTREL_HSS_Start(KESTREL_HSS_MEM_BLOCK* paDesc, int NumBlocks, int Period_us, int)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  std::string why;
  // A negative period becomes 0 before the cast; otherwise -1 would turn into 4294967295
  // microseconds. HighSpeedSampler::Start in turn raises 0 to 1.
  int result = t->StartSampling(paDesc, NumBlocks, static_cast<uint32_t>(std::max(Period_us, 0)), &why);
  // The caller gets the negative code unchanged; the explanation in words goes only to the log.
  if (result < 0)
    Session::Get().Log(Session::kError, "HSS: " + why);
  return result;
}

int KESTREL_HSS_Stop(void)
{
  auto t = Session::Get().Target();
  // The condition groups as (t && t->StopSampling()), so -1 covers both a missing target and a
  // stop the target refused.
  return t && t->StopSampling() ? 0 : -1;
}

int KESTREL_HSS_Read(void* pBuffer, uint32_t BufferSize)
{
  auto t = Session::Get().Target();
  if (!t || !pBuffer)
    return -1;
  return t->ReadSamples(static_cast<uint8_t*>(pBuffer), BufferSize);
}

int KESTREL_POWERTRACE_Control(int Cmd, void* pIn, void* pOut)
{
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  switch (Cmd) {
    case KESTREL_POWERTRACE_CMD_GET_CAPS: {
      // The structure may come through either pointer; pOut wins if both are given.
      auto* caps = static_cast<KESTREL_POWERTRACE_CAPS*>(pOut ? pOut : pIn);
      // The caller must fill in SizeOfStruct beforehand. A smaller structure is refused before the
      // writes below could run past its end.
      if (!caps || caps->SizeOfStruct < sizeof(KESTREL_POWERTRACE_CAPS))
        return -1;
      caps->ChannelMask = kestrel::PowerMeter::kChannelMask;
      caps->Flags = KESTREL_POWERTRACE_HIGH_RES;
      return 0;
    }
    case KESTREL_POWERTRACE_CMD_SETUP: {
      const auto* setup = static_cast<const KESTREL_POWERTRACE_SETUP*>(pIn);
      if (!setup || setup->SizeOfStruct < sizeof(KESTREL_POWERTRACE_SETUP))
        return -1;
      // Only the high-resolution bit of Flags is looked at; other bits are ignored without an
      // error.
      return t->SetupPower(setup->ChannelMask, setup->SampleFreq, (setup->Flags & KESTREL_POWERTRACE_HIGH_RES) != 0);
    }
    case KESTREL_POWERTRACE_CMD_START:
      return t->StartPower();
    case KESTREL_POWERTRACE_CMD_STOP:
      t->StopPower();
      return 0;
    case KESTREL_POWERTRACE_CMD_FLUSH:
      t->FlushPower();
      return 0;
    default:
      return -1;
  }
}

int KESTREL_POWERTRACE_Read(uint64_t* paData, uint32_t NumItems)
{
  auto t = Session::Get().Target();
  if (!t || !paData)
    return -1;
  return static_cast<int>(t->ReadPower(paData, NumItems));
}

}  // extern "C"
