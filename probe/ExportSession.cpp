// Session, information, commands, connection and the device database.
#include "probe/DeviceDatabase.h"
#include "probe/ProbeSession.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelSimulation.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

using kestrel::Session;

namespace {

// Cuts the text to size - 1 characters and terminates it: "Default" into 4 bytes gives "Def".
// Without a usable buffer nothing is written. The text itself must not be null, since strlen reads
// it first.
void CopyText(const char* text, char* buffer, int size)
{
  if (!buffer || size <= 0)
    return;
  size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

int BmaMode()
{
  return 1;  // memory is served while the target runs
}

int Endianness()
{
  return 0;  // instructions and data little-endian
}

int WebPort(KESTREL_WEB_PORT_INFO* pInfo)
{
  if (!pInfo || pInfo->SizeOfStruct < sizeof(KESTREL_WEB_PORT_INFO))
    return -1;
  // A port of 0 means there is no panel to reach: the field is still written, but the call returns
  // -1.
  pInfo->Port = Session::Get().PanelPort();
  return pInfo->Port != 0 ? 0 : -1;
}

}  // namespace

extern "C" {

const char* ZEZIDODUZA_Open(void)
{
  return Session::Get().Open();
}

void ZEZIDODUZA_Close(void)
{
  Session::Get().Close();
}

int ZEZIDODUZA_IsOpen(void)
{
  return Session::Get().IsOpen() ? 1 : 0;
}

int ZEZIDODUZA_GetDLLVersion(void)
{
  return kestrel::kLibraryVersion;
}

void ZEZIDODUZA_GetFirmwareString(char* sBuffer, int BufferSize)
{
  CopyText(kestrel::kFirmwareText, sBuffer, BufferSize);
}

uint32_t ZEZIDODUZA_GetSN(void)
{
  return kestrel::kSerialNumber;
}

int ZEZIDODUZA_EMU_HasCapEx(int CapEx)
{
  return CapEx == KESTREL_EMU_CAP_EX_SWO ? 1 : 0;
}

int ZEZIDODUZA_SelectUSB(int Port)
{
  return Port == 0 ? 0 : -1;
}

int ZEZIDODUZA_EMU_SelectByUSBSN(uint32_t SerialNo)
{
  return SerialNo == kestrel::kSerialNumber ? 0 : -1;
}

// The port number is ignored. A null or foreign host yields 1, not the -1 that the USB selectors
// return, so callers should compare with 0.
int ZEZIDODUZA_SelectIP(const char* sHost, int)
{
  // The simulated probe sits on this machine.
  if (sHost && (strcasecmp(sHost, "localhost") == 0 || std::strcmp(sHost, "127.0.0.1") == 0 ||
                std::strcmp(sHost, "::1") == 0))
    return 0;
  return 1;
}

// The session keeps one handler per level. This one receives only the information level; errors
// and warnings go to the handlers set by the two calls below.
void ZEZIDODUZA_EnableLog(KESTREL_LOG_HANDLER pfLog)
{
  Session::Get().SetHandler(Session::kInfo, pfLog);
}

void ZEZIDODUZA_SetErrorOutHandler(KESTREL_LOG_HANDLER pfError)
{
  Session::Get().SetHandler(Session::kError, pfError);
}

void ZEZIDODUZA_SetWarnOutHandler(KESTREL_LOG_HANDLER pfWarn)
{
  Session::Get().SetHandler(Session::kWarning, pfWarn);
}

void ZEZIDODUZA_SetLogFile(const char* sFilename)
{
  Session::Get().SetLogFile(sFilename);
}

int ZEZIDODUZA_ExecCommand(const char* sIn, char* sError, int BufferSize)
{
  // Clearing the buffer first means that a successful command leaves an empty text rather than the
  // message of an earlier failure.
  if (sError && BufferSize > 0)
    sError[0] = '\0';
  // Execute reports success with an empty answer, so any text at all counts as failure. A null
  // command gets a text of its own and takes the same path.
  std::string answer = sIn ? Session::Get().Execute(sIn) : std::string("No command given");
  if (answer.empty())
    return 0;
  CopyText(answer.c_str(), sError, BufferSize);
  return -1;
}

// The caller must cast the pointer back to the exact function type: BmaMode and Endianness take no
// arguments, WebPort takes the info structure. The compiler cannot check this, so changing one of
// those signatures breaks callers silently.
void* KESTREL_GetpFunc(int Func)
{
  switch (Func) {
    case KESTREL_FUNC_INDEX_GET_BMA_MODE:
      return reinterpret_cast<void*>(&BmaMode);
    case KESTREL_FUNC_INDEX_GET_ENDIANNESS:
      return reinterpret_cast<void*>(&Endianness);
    case KESTREL_FUNC_INDEX_GET_WEB_PORT:
      return reinterpret_cast<void*>(&WebPort);
    default:
      return nullptr;
  }
}

// The interface is checked but not stored, so later calls behave the same for each of the accepted
// ones.
int ZEZIDODUZA_TIF_Select(int Interface)
{
  switch (Interface) {
    case KESTREL_TIF_JTAG:
    case KESTREL_TIF_SWD:
    case KESTREL_TIF_FINE:
    case KESTREL_TIF_CJTAG:
      return 0;
    default:
      return -1;
  }
}

void ZEZIDODUZA_SetSpeed(uint32_t Speed)
{
  Session::Get().SetSpeed(Speed);
}

int ZEZIDODUZA_GetSpeed(void)
{
  return Session::Get().Speed();
}

// The scan chain positions are checked for their sign and then dropped; they have no effect on the
// connection.
int ZEZIDODUZA_ConfigJTAG(int IRPre, int DRPre)
{
  return IRPre < 0 || DRPre < 0 ? -1 : 0;
}

int ZEZIDODUZA_SetCoreIndex(uint32_t CoreIndex)
{
  return CoreIndex == 0 ? 0 : -1;  // single-core devices only
}

int ZEZIDODUZA_SetEndian(int BigEndian)
{
  return BigEndian == 0 ? 0 : -1;
}

int ZEZIDODUZA_Connect(void)
{
  return Session::Get().Connect();
}

int ZEZIDODUZA_IsConnected(void)
{
  return Session::Get().IsConnected() ? 1 : 0;
}

int ZEZIDODUZA_DEVICE_GetIndex(const char* sDeviceName)
{
  return kestrel::FindDevice(sDeviceName);
}

int ZEZIDODUZA_DEVICE_GetInfo(int DeviceIndex, KESTREL_DEVICE_INFO* pDeviceInfo)
{
  // A null structure together with index -1 asks for the number of devices; with another index it
  // is an error.
  if (!pDeviceInfo)
    return DeviceIndex == -1 ? kestrel::DeviceCount() : -1;
  // The fields up to the core identifier must fit in what the caller has.
  if (pDeviceInfo->SizeOfStruct < offsetof(KESTREL_DEVICE_INFO, Core) + sizeof(uint32_t))
    return -1;
  const kestrel::DeviceDesc* d = kestrel::DeviceAt(DeviceIndex);
  if (!d)
    return -1;
  // The structure receives the database's own name pointers, not copies, so the caller must not
  // free or change the texts.
  pDeviceInfo->sName = d->name;
  pDeviceInfo->sManu = d->manufacturer;
  pDeviceInfo->FlashAddr = d->flashAddr;
  pDeviceInfo->FlashSize = d->flashSize;
  pDeviceInfo->RAMAddr = d->ramAddr;
  pDeviceInfo->RAMAddrHigh = 0;
  pDeviceInfo->RAMSize = d->ramSize;
  // Entry 0 reports core 0 whatever its own core field holds; the other entries report the
  // identifier from their core's traits.
  pDeviceInfo->Core = DeviceIndex == 0 ? 0 : kestrel::TraitsOf(d->core).coreId;
  return 0;
}

void ZEZIDODUZA_Core2CoreName(uint32_t Core, char* sBuffer, int BufferSize)
{
  // An unknown core gives an empty text instead of an error. The null has to be replaced here
  // because CopyText cannot take it.
  const char* name = kestrel::CoreNameOf(Core);
  CopyText(name ? name : "", sBuffer, BufferSize);
}

// The type is not kept, so ZEZIDODUZA_Reset does the same after each accepted value.
int ZEZIDODUZA_SetResetType(int ResetType)
{
  return ResetType < 0 ? -1 : 0;
}

int ZEZIDODUZA_SetResetDelay(int Delay)
{
  return Delay < 0 ? -1 : 0;
}

// The KESTREL_SIM_ calls steer the simulation itself. They go straight to the session without
// asking for a target and report nothing back.
void KESTREL_SIM_SetFaults(uint32_t Flags)
{
  Session::Get().SetFaults(Flags);
}

void KESTREL_SIM_LoseConnection(void)
{
  Session::Get().LoseConnection();
}

void KESTREL_SIM_Restart(void)
{
  Session::Get().Restart();
}

void KESTREL_SIM_SetUnpaced(int Unpaced)
{
  Session::Get().SetUnpaced(Unpaced != 0);
}

void KESTREL_SIM_SetTraceBufferSize(uint32_t NumEntries)
{
  Session::Get().SetTraceBufferSize(NumEntries);
}

}  // extern "C"
