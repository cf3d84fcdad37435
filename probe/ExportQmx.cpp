// The QMX terminal channel.
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"

using kestrel::Session;

extern "C" {

int KESTREL_QMXTERMINAL_Control(uint32_t Cmd, void*)
{
  // Start and stop act on the session's channel alone, yet both need a target here, so even a stop
  // returns -1 without one.
  auto t = Session::Get().Target();
  if (!t)
    return -1;
  switch (Cmd) {
    case KESTREL_QMX_CMD_START:
      if (Session::Get().Qmx().Start())
        return 0;
      // The reason goes to the log because the -1 looks the same as that for no target or an
      // unknown command.
      Session::Get().Log(Session::kError, "QMX: neither a control block address nor a search range is set");
      return -1;
    case KESTREL_QMX_CMD_STOP:
      Session::Get().Qmx().Stop();
      return 0;
    default:
      return -1;
  }
}

int KESTREL_QMXTERMINAL_Read(uint32_t BufferIndex, char* sBuffer, uint32_t BufferSize)
{
  auto t = Session::Get().Target();
  // The channel belongs to the session and is handed the target for each transfer; without a
  // target the caller's buffer is left untouched.
  return t ? Session::Get().Qmx().Read(*t, BufferIndex, sBuffer, BufferSize) : -1;
}

int KESTREL_QMXTERMINAL_Write(uint32_t BufferIndex, const char* sBuffer, uint32_t BufferSize)
{
  auto t = Session::Get().Target();
  return t ? Session::Get().Qmx().Write(*t, BufferIndex, sBuffer, BufferSize) : -1;
}

}  // extern "C"
