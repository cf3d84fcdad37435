/*
 * Builds the default configuration record, copies records and prints them as the probe settings
 * text. A copy moves the integers one by one through LoadParam and StoreParam and the rest by
 * memcpy, so callers sharing a record must hold the lock that guards its texts. Printing builds an
 * XML tree of three groups under one root, with small helpers shaping the values. The device
 * index, the script and log files and the QMX fields are among those left out of the text.
 */
#include "device/DeviceConfig.h"

#include "core/XmlDocument.h"

#include <cstring>

namespace {

DEV_CONFIG MakeDefaultConfig()
{
  DEV_CONFIG c;
  std::memset(&c, 0, sizeof c);
  c.Params[DEV_CONFIG_DEVICE_INDEX] = 0xFFFFFFFF;
  c.Params[DEV_CONFIG_HOST_IF] = 1;
  c.Params[DEV_CONFIG_USE_MAX_SPEED] = 1;
  c.Params[DEV_CONFIG_RESERVED] = 6;
  c.Params[DEV_CONFIG_BREAK_AT_SYMBOL_ADDR] = 0xFFFFFFFF;
  // Any private address will do until the user names a probe on the network.
  std::strcpy(c.HostName, "192.168.1.1");
  return c;
}

QByteArray Hex(U32 value)
{
  // Only the digits go to upper case, the "0x" stays: 255 gives "0xFF", 0 gives "0x0".
  return "0x" + QByteArray::number(value, 16).toUpper();
}

// The speed in kHz, with its two words. The adaptive setting (0xFFFF Hz)
// writes 65 and relies on "UseAdaptive".
QByteArray SpeedText(U32 hz)
{
  // The division cuts: 4,000,000 Hz gives "4000", but 999 Hz gives 0 kHz and so "auto". From
  // 0x80000000 up the cast turns the value negative.
  const I32 kHz = static_cast<I32>(hz) / 1000;
  if (kHz == 0)
    return "auto";
  if (kHz == 65535)
    return "adaptive";
  if (kHz < 0)
    return "0";
  return QByteArray::number(kHz);
}

bool IsQuoted(const QByteArray& text)
{
  // The length test keeps a lone '"' from counting as both the opening and the closing quote.
  return text.size() >= 2 && text.startsWith('"') && text.endsWith('"');
}

QByteArray DeviceNameText(const char* name)
{
  QByteArray text(name);
  // A name already in quotes is left alone, so it never gets a second pair. ReadDeviceName takes
  // the quotes off again.
  if (text.contains(' ') && !IsQuoted(text))
    text = '"' + text + '"';
  return text;
}

void Add(CXmlDocument& doc, CXmlNode parent, const char* name, const QByteArray& value)
{
  parent.AppendChild(doc.CreateElement(name, value.constData()));
}

}  // namespace

const DEV_CONFIG kDefaultDevConfig = MakeDefaultConfig();

void CopyDevConfig(DEV_CONFIG* to, const DEV_CONFIG& from)
{
  for (U32 id = 0; id < kDevConfigIntCount; ++id)
    StoreParam(*to, id, LoadParam(from, id));
  std::memcpy(to->HostName, from.HostName, sizeof to->HostName);
  std::memcpy(to->DeviceName, from.DeviceName, sizeof to->DeviceName);
  std::memcpy(to->ScriptFile, from.ScriptFile, sizeof to->ScriptFile);
  std::memcpy(to->LogFile, from.LogFile, sizeof to->LogFile);
  std::memcpy(to->QMXSearchRanges, from.QMXSearchRanges, sizeof to->QMXSearchRanges);
}

QByteArray PrintSettingsText(const DEV_CONFIG& c)
{
  CXmlDocument doc;
  CXmlNode root = doc.CreateElement("KestrelSettings", nullptr);
  doc.GetDocumentNode().AppendChild(root);

  CXmlNode host = doc.CreateElement("HostInterface", nullptr);
  root.AppendChild(host);
  Add(doc, host, "ConnectMode", Hex(c.Params[DEV_CONFIG_HOST_IF]));
  Add(doc, host, "USBSerialNo", Hex(c.Params[DEV_CONFIG_SERIAL_NO]));
  Add(doc, host, "HostName", QByteArray(c.HostName));
  Add(doc, host, "UseSerialNo", Hex(c.Params[DEV_CONFIG_USE_SERIAL_NO]));

  CXmlNode device = doc.CreateElement("TargetDevice", nullptr);
  root.AppendChild(device);
  Add(doc, device, "CoreIndex", Hex(c.Params[DEV_CONFIG_CORE_INDEX]));
  Add(doc, device, "Endian", Hex(c.Params[DEV_CONFIG_ENDIAN]));
  Add(doc, device, "DeviceName", DeviceNameText(c.DeviceName));

  CXmlNode tif = doc.CreateElement("TargetInterface", nullptr);
  root.AppendChild(tif);
  Add(doc, tif, "TargetIF", Hex(c.Params[DEV_CONFIG_TARGET_IF]));
  Add(doc, tif, "DRPre", Hex(c.Params[DEV_CONFIG_DR_PRE]));
  Add(doc, tif, "IRPre", Hex(c.Params[DEV_CONFIG_IR_PRE]));
  Add(doc, tif, "MultipleTargets", Hex(c.Params[DEV_CONFIG_MULTIPLE_TARGETS]));
  Add(doc, tif, "Speed", SpeedText(c.Params[DEV_CONFIG_TIF_SPEED]));
  Add(doc, tif, "UseAdaptive", Hex(c.Params[DEV_CONFIG_USE_ADAPTIVE]));
  Add(doc, tif, "UseMaxSpeed", Hex(c.Params[DEV_CONFIG_USE_MAX_SPEED]));

  QByteArray text = doc.Print();
  text.replace("&quot;", "\"");
  return text;
}
