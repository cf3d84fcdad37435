// The life of the table's values: bound to the device and reset, preferences
// loaded from and saved to the settings, and answering the core's readers.
#include "commands/SysVarStorage.h"

#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/SysVarLookup.h"
#include "device/Device.h"

#include <QStringList>

#include <cstring>

namespace {

const QStringList kPreferenceGroups = {"AppData", "Preferences", "Preferences"};

bool ReadPrefValue(int id, I64* value)
{
  const SYSVAR* entry = GetSysVar(id);
  if (!entry || !entry->value || SysVarIsString(entry))
    return false;
  *value = SysVarGetValue(entry);
  return true;
}

bool ReadPrefText(int id, QString* text)
{
  const SYSVAR* entry = GetSysVar(id);
  if (!entry || !entry->value || !SysVarIsString(entry))
    return false;
  *text = SysVarGetText(entry);
  return true;
}

bool ReadHexBlocksPref()
{
  return SysVarGetValue(GetSysVar(PREF_SHOW_HEX_BLOCKS)) != 0;
}

// The interface speed and the JTAG scan chain are the device object's own
// configuration fields: the variables and the device share that storage.
void BindDeviceFields()
{
  DEV_CONFIG& config = CDevice::Instance()->Config;
  g_SysVars[VAR_TIF_SPEED].value = &config.Params[DEV_CONFIG_TIF_SPEED];
  g_SysVars[VAR_TIF_SCAN_CHAIN_POS].value = &config.Params[DEV_CONFIG_DR_PRE];
  g_SysVars[VAR_TIF_SCAN_CHAIN_LEN].value = &config.Params[DEV_CONFIG_IR_PRE];
}

}  // namespace

void SysVarsBindDeviceValues()
{
  BindDeviceFields();
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SysVarStore32(&g_Current.number32[i], g_Defaults.number32[i]);
    SysVarStore64(&g_Current.number64[i], g_Defaults.number64[i]);
  }
  {
    std::lock_guard<std::mutex> lock(SysVarTextLock());
    memcpy(g_Current.text, g_Defaults.text, sizeof g_Current.text);
  }
  g_Backup = g_Defaults;
  g_TraceCoreClockDefault = g_Defaults.number64[VAR_TRACE_CORE_CLOCK];
  SysVarClearOverridden();
  SetPrefValueReader(ReadPrefValue);
  SetPrefTextReader(ReadPrefText);
  SetHexBlocksPrefReader(ReadHexBlocksPref);
  SetSysVarIndexFinder(FindSysVarIndex);
  for (int i = PREF_HEX_BLOCK_SEPARATOR; i <= PREF_BIN_BLOCK_SEPARATOR; ++i)
    SysVarValueStored(GetSysVar(i));
}

void SysVarsLoadPreferences()
{
  for (int i = PREF_SHOW_EXPANSION_BAR; i < SYSVAR_COUNT; ++i) {
    SYSVAR* entry = GetSysVar(i);
    if (!entry->value)
      continue;
    const I64 fallback = I64(SysVarLoadNumber(entry, entry->defaultValue));
    const QVariant stored = GetSetting(kPreferenceGroups, QString::fromLatin1(entry->name), qint64(fallback));
    // The settings keep 32 bits; a wider preference takes them unsigned.
    SysVarSetValue(entry, I64(U32(stored.toInt())), true);
  }
}

void SysVarsSavePreferences()
{
  for (int i = PREF_SHOW_EXPANSION_BAR; i < SYSVAR_COUNT; ++i) {
    const SYSVAR* entry = GetSysVar(i);
    if (!entry->backup)
      continue;
    const I32 value = I32(U32(SysVarLoadNumber(entry, entry->backup)));
    SetSetting(kPreferenceGroups, QString::fromLatin1(entry->name), value);
  }
}
