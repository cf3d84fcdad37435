// The device configuration: set field by field (SetConfigParam) or whole
// from the probe settings text (Configure), written back as that text after
// every change, with a configuration-changed event per field; and the byte
// order the target runs in.
#include "device/Device.h"

#include "core/Util.h"
#include "core/XmlDocument.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"

#include <cstring>

namespace {

constexpr U32 kAdaptiveSpeed = 0xFFFF;
constexpr U32 kNoDevice = 0xFFFFFFFF;

const char kUnknownParam[] = "Unknown configuration parameter with ID %d";
const char kInvalidText[] = "Invalid configuration parameter string value";

// The speed as the probe takes it: kHz, automatic and adaptive unchanged.
U32 SpeedInKHz(U32 hz)
{
  // 4,000,000 becomes 4000. 0 and 0xFFFF are settings, not speeds, and dividing 0xFFFF would turn
  // adaptive into 65 kHz.
  return hz == 0 || hz == kAdaptiveSpeed ? hz : hz / 1000;
}

U32 DeviceIndexOf(const char* name)
{
  const ProbeCalls& probe = GetProbeCalls();
  // An empty name, or a library without the lookup, gives "no device" instead of a call.
  if (!name || !*name || !probe.DeviceGetIndex)
    return kNoDevice;
  return static_cast<U32>(probe.DeviceGetIndex(name));
}

// The element of that name below the root element, first among its
// children, then level by level further down.
CXmlNode Find(CXmlNode root, const char* name)
{
  // A null root, as after a text without any element, yields a null node, so the readers below
  // need no test of their own.
  return root.IsNull() ? CXmlNode() : root.FindNode(name, true);
}

U32 ReadU32(CXmlNode root, const char* name, U32 defaultValue)
{
  return static_cast<U32>(Find(root, name).GetValueU64(defaultValue));
}

// At most the first 255 bytes of the element's text, without double quotes.
QByteArray ReadDeviceName(CXmlNode root)
{
  QByteArray name = Find(root, "DeviceName").GetValue().toUtf8().left(kDevConfigNameSize - 1);
  name.replace('"', QByteArray());
  return name;
}

}  // namespace

DEV_CONFIG CDevice::GetConfig() const
{
  DEV_CONFIG copy;
  // The lock keeps SetConfigText from changing a text halfway through the copy. The caller gets
  // its own record and can use it without the lock.
  std::lock_guard<std::mutex> guard(m_infoLock);
  CopyDevConfig(&copy, Config);
  return copy;
}

U32 CDevice::GetConfigParam(U32 id) const
{
  // An unknown identifier gives 0, which the caller cannot tell from a field that holds 0.
  return id < kDevConfigIntCount ? LoadParam(Config, id) : 0;
}

void CDevice::SetConfigText(char* field, size_t size, const char* text)
{
  std::lock_guard<std::mutex> guard(m_infoLock);
  UTIL_CopyString(field, text, size);
}

QByteArray CDevice::GetSettingsText() const
{
  std::lock_guard<std::mutex> guard(m_infoLock);
  return m_settingsText;
}

void CDevice::WriteSettingsText()
{
  // GetConfig takes m_infoLock itself and std::mutex is not recursive, so the text must be made
  // before the lock is taken here. Printing also stays outside the lock.
  const QByteArray text = PrintSettingsText(GetConfig());
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_settingsText = text;
}

void CDevice::StoreConfigParam(U32 id, U32 value)
{
  // For fields that need no further action: no range check and no coupled fields, so the
  // identifier must be below kDevConfigIntCount. The event comes last, so that a listener already
  // finds the new value in both the record and the settings text.
  StoreParam(Config, id, value);
  WriteSettingsText();
  OnConfigParamChangedCallback(static_cast<int>(id), static_cast<int>(value));
}

int CDevice::ResetConfig()
{
  {
    // The inner block frees the lock before WriteSettingsText, which takes it again and would
    // otherwise block forever.
    std::lock_guard<std::mutex> guard(m_infoLock);
    CopyDevConfig(&Config, kDefaultDevConfig);
  }
  WriteSettingsText();
  return 0;
}

void CDevice::OnDeviceChanged()
{
  UpdateDeviceInfo();
  UpdateKestrelFuncPtrs();
  UpdateMemZones();
  // The measured flags belonged to the previous device. They stay at 1 until
  // UpdateHWCapabilityFlags runs with a connection.
  ResetHWCapabilityFlags();
}

int CDevice::SetConfigParam(U32 id, int value)
{
  if (id >= kDevConfigIntCount) {
    LogWarnMsg(UTIL_sprintfStatic(kUnknownParam, static_cast<int>(id)));
    return -1;
  }
  const U32 v = static_cast<U32>(value);
  // Stored before the switch, because the actions below read the record: UpdateEndianess, for one,
  // starts from the stored byte order.
  StoreParam(Config, id, v);
  switch (id) {
  case DEV_CONFIG_TIF_SPEED:
    // The speed decides both flags: 0 sets maximum speed, 0xFFFF sets adaptive, and 4,000,000
    // clears the two. The coupled words are stored directly, so only the identifier passed in gets
    // an event.
    StoreParam(Config, DEV_CONFIG_USE_MAX_SPEED, v == 0 ? 1 : 0);
    StoreParam(Config, DEV_CONFIG_USE_ADAPTIVE, v == kAdaptiveSpeed ? 1 : 0);
    break;
  case DEV_CONFIG_USE_ADAPTIVE:
    // Clearing the flag leaves the speed as it is; only a positive value replaces it.
    if (value > 0)
      StoreParam(Config, DEV_CONFIG_TIF_SPEED, kAdaptiveSpeed);
    break;
  case DEV_CONFIG_USE_MAX_SPEED:
    if (value > 0)
      StoreParam(Config, DEV_CONFIG_TIF_SPEED, 0);
    break;
  case DEV_CONFIG_DEVICE_INDEX:
    OnDeviceChanged();
    break;
  case DEV_CONFIG_ENDIAN:
    ApplyDataEndianess(v);
    break;
  default:
    break;
  }
  // An open connection takes a new speed at once. Otherwise it waits in the record until
  // ConfigureHardware sends it.
  if ((id == DEV_CONFIG_TIF_SPEED || id == DEV_CONFIG_USE_MAX_SPEED || id == DEV_CONFIG_USE_ADAPTIVE) &&
      Connected.load()) {
    const ProbeCalls& probe = GetProbeCalls();
    // The speed is read back from the record, not taken from value, which may be just a flag:
    // setting USE_ADAPTIVE to 1 sends 0xFFFF.
    if (probe.SetSpeed)
      probe.SetSpeed(SpeedInKHz(LoadParam(Config, DEV_CONFIG_TIF_SPEED)));
    UpdateTIFSpeed();
  }
  WriteSettingsText();
  OnConfigParamChangedCallback(static_cast<int>(id), value);
  return 0;
}

int CDevice::SetConfigParam(U32 id, const char* text)
{
  if (!text) {
    LogWarnMsg(kInvalidText);
    return -1;
  }
  switch (id) {
  case DEV_CONFIG_HOST_NAME:
    SetConfigText(Config.HostName, sizeof Config.HostName, text);
    break;
  case DEV_CONFIG_DEVICE_NAME: {
    // The text itself is not stored here; it is looked up and the index is what the record gets. A
    // name the lookup does not take, such as an empty one, still goes through as a device change.
    const U32 index = DeviceIndexOf(text);
    StoreParam(Config, DEV_CONFIG_DEVICE_INDEX, index);
    OnDeviceChanged();
    WriteSettingsText();
    // Two events leave here, the index first, hence the return instead of the shared ending below.
    OnConfigParamChangedCallback(DEV_CONFIG_DEVICE_INDEX, static_cast<int>(index));
    OnConfigParamChangedCallback(DEV_CONFIG_DEVICE_NAME, 0);
    return 0;
  }
  case DEV_CONFIG_SCRIPT_FILE:
    SetConfigText(Config.ScriptFile, sizeof Config.ScriptFile, text);
    break;
  case DEV_CONFIG_LOG_FILE: {
    SetConfigText(Config.LogFile, sizeof Config.LogFile, text);
    const ProbeCalls& probe = GetProbeCalls();
    if (probe.SetLogFile)
      probe.SetLogFile(Config.LogFile);
    break;
  }
  default:
    LogWarnMsg("Invalid configuration parameter");
    return -1;
  }
  // The settings text carries the host name: written now, not at the next
  // integer change, so that a project saved meanwhile keeps the new name.
  WriteSettingsText();
  // The event has no room for a text and carries 0; a listener has to fetch the new text itself.
  OnConfigParamChangedCallback(static_cast<int>(id), 0);
  return 0;
}

int CDevice::Configure(const char* settings)
{
  CXmlDocument doc;
  // With null settings the document stays empty, every search below finds nothing and the fields
  // get their defaults, for example host interface 1 and target interface 1.
  if (settings)
    doc.Parse(settings, static_cast<int>(std::strlen(settings)));
  // The root element's name is not checked.
  const CXmlNode root = doc.GetDocumentNode().GetFirstChild();

  const QByteArray deviceName = ReadDeviceName(root);
  StoreConfigParam(DEV_CONFIG_HOST_IF, ReadU32(root, "ConnectMode", 1));
  StoreConfigParam(DEV_CONFIG_TARGET_IF, ReadU32(root, "TargetIF", 1));
  StoreConfigParam(DEV_CONFIG_SERIAL_NO, ReadU32(root, "USBSerialNo", 0));
  StoreConfigParam(DEV_CONFIG_USE_SERIAL_NO, ReadU32(root, "UseSerialNo", 0));
  // Goes through SetConfigParam, not StoreConfigParam, so that the device's dependent data is
  // refreshed as well.
  SetConfigParam(DEV_CONFIG_DEVICE_INDEX, static_cast<int>(DeviceIndexOf(deviceName.constData())));
  StoreConfigParam(DEV_CONFIG_CORE_INDEX, ReadU32(root, "CoreIndex", 0));

  const U32 endian = ReadU32(root, "Endian", 0);
  // Stored first because UpdateEndianess falls back on this word, then applied. The second store
  // brings the settings text and the event, which thus come after the byte order is in effect.
  StoreParam(Config, DEV_CONFIG_ENDIAN, endian);
  ApplyDataEndianess(endian);
  StoreConfigParam(DEV_CONFIG_ENDIAN, endian);

  StoreConfigParam(DEV_CONFIG_DR_PRE, ReadU32(root, "DRPre", 0));
  StoreConfigParam(DEV_CONFIG_IR_PRE, ReadU32(root, "IRPre", 0));
  StoreConfigParam(DEV_CONFIG_MULTIPLE_TARGETS, ReadU32(root, "MultipleTargets", 0));

  // The order of these three matters. Setting the speed rewrites both flags, so the flags of the
  // text must follow it. "Speed" 65 with "UseAdaptive" 1 first stores 65,000 Hz, then 0xFFFF; a
  // positive "UseMaxSpeed" comes last and sets the speed to 0.
  SetConfigParam(DEV_CONFIG_TIF_SPEED, static_cast<int>(ReadU32(root, "Speed", 0) * 1000u));
  SetConfigParam(DEV_CONFIG_USE_ADAPTIVE, static_cast<int>(ReadU32(root, "UseAdaptive", 0)));
  SetConfigParam(DEV_CONFIG_USE_MAX_SPEED, static_cast<int>(ReadU32(root, "UseMaxSpeed", 0)));

  // A missing host name passes no text, which is refused with a warning.
  const CXmlNode hostName = Find(root, "HostName");
  QByteArray hostText;
  if (!hostName.IsNull())
    hostText = hostName.GetValue().toUtf8();
  SetConfigParam(DEV_CONFIG_HOST_NAME, hostName.IsNull() ? nullptr : hostText.constData());
  // The name never arrives as null here: a missing element gives an empty text, which selects no
  // device.
  SetConfigParam(DEV_CONFIG_DEVICE_NAME, deviceName.constData());
  WriteSettingsText();
  return 0;
}

int CDevice::SetConfigParamAsync(DEV_CONFIG_PARAMS id, int value)
{
  // Refused before scheduling, so the caller learns of a bad identifier at once and not when the
  // job runs.
  if (id >= kDevConfigIntCount) {
    LogWarnMsg(UTIL_sprintfStatic(kUnknownParam, static_cast<int>(id)));
    return kAsyncRefused;
  }
  JobFields<JT_SET_CONFIG_PARAM> fields;
  fields.id = id;
  fields.value = value;
  return AsyncResult(ScheduleJobFields(*this, fields));
}

int CDevice::SetConfigParamAsync(DEV_CONFIG_PARAMS id, const char* text)
{
  // Identifier 17, which names no field, is refused here along with the integer ones.
  if (id < DEV_CONFIG_HOST_NAME) {
    LogWarnMsg(UTIL_sprintfStatic(kUnknownParam, static_cast<int>(id)));
    return kAsyncRefused;
  }
  if (!text) {
    LogWarnMsg(kInvalidText);
    return kAsyncRefused;
  }
  JobFields<JT_SET_CONFIG_PARAM> fields;
  fields.id = id;
  // An empty text travels as none: the job then takes the integer form,
  // which refuses the text identifiers.
  fields.text = text;
  return AsyncResult(ScheduleJobFields(*this, fields));
}

int CDevice::ClearConfigTextAsync(DEV_CONFIG_PARAMS id)
{
  if (id < DEV_CONFIG_HOST_NAME) {
    LogWarnMsg(UTIL_sprintfStatic(kUnknownParam, static_cast<int>(id)));
    return kAsyncRefused;
  }
  JobFields<JT_SET_CONFIG_PARAM> fields;
  fields.id = id;
  // Clearing needs its own mark, since an empty text would arrive at the job as no text at all.
  fields.clearText = true;
  return AsyncResult(ScheduleJobFields(*this, fields));
}

void CDevice::ApplyDataEndianess(U32 endian)
{
  // Only the probe and the derived pair are updated here. The caller must already have stored the
  // value in Config, which UpdateEndianess reads.
  if (Connected.load()) {
    const ProbeCalls& probe = GetProbeCalls();
    if (probe.SetEndian)
      probe.SetEndian(static_cast<int>(endian));
  }
  UpdateEndianess();
}

void CDevice::UpdateEndianess()
{
  // Without a usable answer from the probe, instructions and data both take the configured byte
  // order.
  U32 inst = LoadParam(Config, DEV_CONFIG_ENDIAN);
  U32 data = inst;
  if (Connected.load()) {
    void* query = GetProbeLibInfo().ExtFuncs[1];
    if (query) {
      const int answer = reinterpret_cast<int (*)()>(query)();
      if (answer >= 0) {
        // Bit 1 is the instruction order and bit 0 the data order: an answer of 1 gives
        // little-endian instructions and big-endian data. A negative answer leaves the configured
        // pair in place.
        inst = (static_cast<U32>(answer) >> 1) & 1;
        data = static_cast<U32>(answer) & 1;
      }
    }
  }
  // No event goes out for an unchanged pair, so calling this repeatedly does not disturb the
  // listeners.
  if (inst == InstEndian.load() && data == DataEndian.load())
    return;
  // The event carries the new pair: listeners may take it from there.
  InstEndian.store(inst);
  DataEndian.store(data);
  OnEndianessChangedCallback(static_cast<int>(data), static_cast<int>(inst));
}
