// What the engine does for the semihosting service on the device thread:
// the user's console input as a job, and the plug-in told of a cancel.
#include "device/Device.h"
#include "device/CoreModule.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"

#include <cstring>

int CDevice::SetSemihostingInputText(U32 length, const char* text)
{
  if (!text || std::strlen(text) != length)
    return -1;
  const int answer = CSemiHost::Instance()->SetInputText(text);
  if (answer < 0)
    return 0;
  OnSemihostingOperationCompleted(static_cast<U64>(answer));
  return 0;
}

U32 CDevice::SetSemihostingInputTextAsync(const char* text)
{
  if (!text)
    return kJobFailed;
  JobFields<JT_SET_SH_INPUT_TEXT> fields;
  fields.length = static_cast<U32>(std::strlen(text));
  fields.text = text;
  return ScheduleJobFields(*this, fields);
}

void CDevice::OnSemihostingOperationCanceled()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (api && api->CompleteSemihosting)
    api->CompleteSemihosting(-1);
}
