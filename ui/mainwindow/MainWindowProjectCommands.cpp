// The Project commands. The connection (device, probe script and log file,
// host and target interface, speed, scan chain), the paths by which files
// are found, the core plug-in, the default breakpoint type, relocated
// symbols, the console and terminal log files, the running memory zone and
// the session information not to be saved: the connection settings go to
// the device configuration as jobs; the others change their services at
// once. The target's text and trace channels (semihosting, the QMX terminal
// channel and its search ranges, SWO and its clocks, the trace source, port
// width, line timing and trace file): the channel switches go to the
// terminal window; the trace settings are system variables.
#include "ui/mainwindow/MainWindow.h"

#include "core/PathUtils.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/RtosPluginHost.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/files/FileFinder.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/DeviceSelectionDialog.h"
#include "ui/dialogs/model/TerminalChannels.h"
#include "ui/dialogs/model/TerminalText.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Carries out the Project commands. Each handler first has its argument count checked and stops if
// that fails, then reads its arguments, where a missing one comes as an empty string, and
// typically reports a refused one as the command's status text. Device settings go out as
// asynchronous jobs, so the configuration may still hold the old value when a handler returns. New
// search rules for the file finder are followed by OnFilePathResolutionSettingsChanged, and
// several variables are set by filling in the arguments of kEditSysVar and calling that command's
// handler.
constexpr int kProjectSettingsHostIfUsb = 1;
constexpr int kProjectSettingsHostIfIp = 2;
constexpr int kProjectSettingsSpeedAdaptive = 0xFFFF;

// Speed texts: a plain number in kHz, else a number with its unit, "auto"
// or "adaptive"; rounded to whole kHz, at least 1 kHz. -1 when unreadable.
int ParseTifSpeed(const QString& text)
{
  bool ok = false;
  // Base 0 also reads 0x for hexadecimal and a leading 0 for octal. The product is formed in 64
  // bits: 5000000 kHz is 5000000000 Hz, more than 32 bits hold.
  const U32 kHz = text.toUInt(&ok, 0);
  I64 hz = ok ? I64(kHz) * 1000 : ParseInterfaceSpeed(text.toUtf8().constData());
  if (hz < 0)
    return -1;
  // 0 and kProjectSettingsSpeedAdaptive are settings and not rates, so they skip the rounding;
  // otherwise 0 would become 1000 and 65535 would become 66000.
  if (hz != 0 && hz != kProjectSettingsSpeedAdaptive) {
    // 400 Hz is raised to 1000. 1500 Hz has a remainder of 500, which is not above 500, and gives
    // 1000; 1501 gives 2000.
    if (hz < 1000)
      hz = 1000;
    else
      hz = (hz / 1000 + (hz % 1000 > 500 ? 1 : 0)) * 1000;
  }
  // The result must fit an int: 2147483 kHz still does, 2147484 kHz gives -1.
  return hz > 0x7FFFFFFF ? -1 : static_cast<int>(hz);
}

// These values double as indexes into kSourceNames in OnActionProjectSetSWOTriggered, so the two
// must change together.
constexpr I64 kChannelTraceSourceNone = 0;
constexpr I64 kChannelTraceSourceSwo = 3;
constexpr int kChannelTraceDelayStep = 50;
// VAR_TRACE_FILE_PATH holds 99 characters and its end; a longer name would
// send the trace to another file.
constexpr int kChannelTraceFileMaxLength = 99;

// A frequency into its variable, unless the text is none.
void StoreChannelFrequency(int var, const QString& text)
{
  // A text that yields -1 leaves the variable as it was, and the caller gets no notice of it.
  const int hz = ParseInterfaceSpeed(text.toUtf8().constData());
  if (hz != -1)
    SysVarSetValue(GetSysVar(var), hz, false);
}

}  // namespace

// ---- Connection ----

void CMainWindow::OnActionSetDeviceTriggered()
{
  if (!CheckCommandArgCount(kSetDevice, 0))
    return;
  QString name = GetCommandArgs(kSetDevice).value(0);
  // Without a name the user picks one in a dialog; a cancelled dialog, or an accepted one without
  // a name, leaves the device as it is.
  if (name.isEmpty()) {
    const bool bigEndian = CDevice::Instance()->GetConfig().Params[DEV_CONFIG_ENDIAN] == 1;
    QString settings;
    const DEVICE_SELECTION selection = CDeviceSelectionDialog::SelectDevice(settings, bigEndian, QString());
    if (!selection.Accepted)
      return;
    name = selection.DeviceName;
  }
  if (name.isEmpty())
    return;
  // The change is asynchronous, so the name itself and not the configuration is handed to
  // SysVarsFollowTargetDevice below.
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_DEVICE_NAME, name.toUtf8().constData());
  // The trace times follow the board's clock unless the user set one.
  if (SysVarsFollowTargetDevice(name))
    emit SysVarEdited(VAR_TRACE_CORE_CLOCK, GetPrefValue(VAR_TRACE_CORE_CLOCK));
}

void CMainWindow::OnActionSetKestrelScriptTriggered()
{
  if (!CheckCommandArgCount(kSetKestrelScript, 0))
    return;
  // The script must already exist as a file, whereas the log file in the next handler may still
  // have to be created; that path is therefore only expanded and tested with CanCreateFile.
  const QString path = CFileFinder::Instance()->Resolve(GetCommandArgs(kSetKestrelScript).value(0));
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetCommandStatusText(kSetKestrelScript, QStringLiteral("file not found ") + path);
    return;
  }
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_SCRIPT_FILE, QFile::encodeName(path).constData());
}

void CMainWindow::OnActionSetKestrelLogFileTriggered()
{
  if (!CheckCommandArgCount(kSetKestrelLogFile, 0))
    return;
  const QString path = CFileFinder::Instance()->Expand(GetCommandArgs(kSetKestrelLogFile).value(0));
  if (!CanCreateFile(path)) {
    SetCommandStatusText(kSetKestrelLogFile, QStringLiteral("invalid filename ") + path);
    return;
  }
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_LOG_FILE, QFile::encodeName(path).constData());
}

void CMainWindow::OnActionSetHostIFTriggered()
{
  if (!CheckCommandArgCount(kSetHostInterface, 1))
    return;
  const QStringList args = GetCommandArgs(kSetHostInterface);
  const int hostIF = ParseEnumValue(args.value(0));
  if (hostIF == -1) {
    SetCommandStatusText(kSetHostInterface, "unknown host interface", args.value(0));
    return;
  }
  CDevice* device = CDevice::Instance();
  // The interface is set before the identifier is examined, so an unreadable serial number does
  // not undo the choice of USB.
  device->SetConfigParamAsync(DEV_CONFIG_HOST_IF, hostIF);
  QString ident = args.value(1);
  if (hostIF == kProjectSettingsHostIfUsb) {
    bool ok = false;
    const U32 serial = ident.toUInt(&ok, 0);
    // Serial 4711 sets that number and the flag 1. An empty or unreadable identifier sets both to
    // 0, so a number from an earlier command does not stay in force; only the unreadable one is
    // reported.
    const bool useSerial = !ident.isEmpty() && ok;
    device->SetConfigParamAsync(DEV_CONFIG_SERIAL_NO, useSerial ? static_cast<int>(serial) : 0);
    device->SetConfigParamAsync(DEV_CONFIG_USE_SERIAL_NO, useSerial ? 1 : 0);
    if (!ident.isEmpty() && !ok) {
      ident = QuoteIfNeeded(ident);
      SetCommandStatusText(kSetHostInterface, "invalid parameter", ident);
    }
  } else if (hostIF == kProjectSettingsHostIfIp) {
    // The text form refuses an empty host name: clearing has its own job.
    if (ident.isEmpty())
      device->ClearConfigTextAsync(DEV_CONFIG_HOST_NAME);
    else
      device->SetConfigParamAsync(DEV_CONFIG_HOST_NAME, ident.toUtf8().constData());
  }
  SetCommandArgs(kSetHostInterface, args.value(0), ident);
}

void CMainWindow::OnActionSetTargetIFTriggered()
{
  if (!CheckCommandArgCount(kSetTargetInterface, -1))
    return;
  const int targetIF = ParseEnumValue(GetCommandArgs(kSetTargetInterface).value(0));
  if (targetIF == -1)
    SetCommandStatusText(kSetTargetInterface, "unknown target interface");
  else
    CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_TARGET_IF, targetIF);
}

void CMainWindow::OnActionSetTIFSpeedTriggered()
{
  if (!CheckCommandArgCount(kSetTIFSpeed, -1))
    return;
  // The argument 4000 is in kHz and reaches the configuration as 4000000 Hz; a text with a unit is
  // converted to Hz as well.
  const int hz = ParseTifSpeed(GetCommandArgs(kSetTIFSpeed).value(0));
  if (hz < 0)
    SetCommandStatusText(kSetTIFSpeed, "invalid number");
  else
    CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, hz);
}

void CMainWindow::OnActionSetJTAGConfigTriggered()
{
  if (!CheckCommandArgCount(kSetJTAGConfig, -1))
    return;
  const QStringList args = GetCommandArgs(kSetJTAGConfig);
  CDevice* device = CDevice::Instance();
  // The scan chain holds more than one device when the last value accepted
  // is not 0.
  I64 last = 0;
  SYSVAR* position = GetSysVar(VAR_TIF_SCAN_CHAIN_POS);
  // The two values are judged apart: a refused one is reported and leaves its device setting
  // alone, while the other still goes through.
  if (SysVarSetValueFromText(position, args.value(0), false) < 0) {
    SetCommandStatusText(kSetJTAGConfig, "invalid parameter", args.value(0));
  } else {
    last = SysVarGetValue(position);
    device->SetConfigParamAsync(DEV_CONFIG_DR_PRE, static_cast<int>(last));
  }
  SYSVAR* length = GetSysVar(VAR_TIF_SCAN_CHAIN_LEN);
  if (SysVarSetValueFromText(length, args.value(1), false) < 0) {
    SetCommandStatusText(kSetJTAGConfig, "invalid parameter", args.value(1));
  } else {
    last = SysVarGetValue(length);
    device->SetConfigParamAsync(DEV_CONFIG_IR_PRE, static_cast<int>(last));
  }
  // Position 1 and length 5 give 1. Position 2 with a refused length gives 1 from the position,
  // while position 2 with length 0 gives 0, as the later value replaces the earlier.
  device->SetConfigParamAsync(DEV_CONFIG_MULTIPLE_TARGETS, last != 0 ? 1 : 0);
}

// ---- Paths ----

void CMainWindow::OnActionProjectAddSvdFileTriggered()
{
  if (!CheckCommandArgCount(kProjAddSvdFile, -1))
    return;
  const QString arg = GetCommandArgs(kProjAddSvdFile).value(0);
  const QString path = CFileFinder::Instance()->Resolve(arg);
  if (path.isEmpty()) {
    SetCommandStatusText(kProjAddSvdFile, "file not found");
    return;
  }
  // The resolved file's name is tested, not the argument, and in lower case so that CHIP.SVD fits
  // the patterns too.
  if (!MatchesFileFilter(QFileInfo(path).fileName().toLower(), QStringLiteral("*.svd *.xml"))) {
    SetCommandStatusText(kProjAddSvdFile, "invalid parameter");
    return;
  }
  CProject::Instance()->AddSvdFile(path);
}

void CMainWindow::OnActionProjectAddRootPathTriggered()
{
  if (!CheckCommandArgCount(kProjAddRootPath, -1))
    return;
  CFileFinder::Instance()->AddRootPath(GetCommandArgs(kProjAddRootPath).value(0));
  // Called after the finder has changed, so that whatever looks files up again does so with the
  // new root path.
  OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectAddSearchPathTriggered()
{
  if (!CheckCommandArgCount(kProjAddSearchPath, -1))
    return;
  const QString dir = GetCommandArgs(kProjAddSearchPath).value(0);
  // An empty entry would search the working directory.
  if (dir.isEmpty()) {
    SetCommandStatusText(kProjAddSearchPath, "invalid parameter");
    return;
  }
  CFileFinder::Instance()->AddSearchPath(dir);
  OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectAddFileAliasTriggered()
{
  if (!CheckCommandArgCount(kProjAddFileAlias, -1))
    return;
  const QStringList args = GetCommandArgs(kProjAddFileAlias);
  CFileFinder::Instance()->AddFileAlias(args.value(0), args.value(1));
  OnFilePathResolutionSettingsChanged();
}

void CMainWindow::OnActionProjectAddPathSubstituteTriggered()
{
  if (!CheckCommandArgCount(kProjAddPathSubstitute, -1))
    return;
  const QStringList args = GetCommandArgs(kProjAddPathSubstitute);
  CFileFinder::Instance()->AddPathSubstitute(args.value(0), args.value(1));
  OnFilePathResolutionSettingsChanged();
}

// ---- Plug-ins, breakpoints, symbols ----

void CMainWindow::OnActionProjectSetOSPluginTriggered()
{
  if (!CheckCommandArgCount(kProjSetOSPlugin, -1))
    return;
  const QString path = CFileFinder::Instance()->ResolvePlugin(GetCommandArgs(kProjSetOSPlugin).value(0));
  if (path.isEmpty()) {
    SetCommandStatusText(kProjSetOSPlugin, "file not found");
    return;
  }
  // A failed load returns before RebuildPluginWindows, so the plug-in windows and their submenu
  // are left untouched.
  if (!RTOSPlugin_Load(path)) {
    SetCommandStatusText(kProjSetOSPlugin, RTOSPlugin_GetLastError());
    return;
  }
  const QByteArray text = QStringLiteral("RTOS awareness plugin loaded: ").toUtf8() + path.toUtf8();
  OutputMsg(text.constData(), MSG_INFO_TO_ALL);
  // Comes after the load, because the rebuild asks the plug-in for its name and for the
  // information kinds it supports.
  RebuildPluginWindows();
}

void CMainWindow::OnActionProjectSetCorePluginTriggered()
{
  if (!CheckCommandArgCount(kProjSetCorePlugin, -1))
    return;
  const QString path = CFileFinder::Instance()->ResolvePlugin(GetCommandArgs(kProjSetCorePlugin).value(0));
  if (path.isEmpty()) {
    SetCommandStatusText(kProjSetCorePlugin, "file not found");
    return;
  }
  CProject* project = CProject::Instance();
  // The same path is skipped only while a plug-in is loaded: a path stored before a device was set
  // can still be loaded by repeating the command.
  if (path == project->GetCorePluginPath() && IsCorePluginLoaded())
    return;
  // LoadCorePlugin receives the core but no path, so the path is stored first.
  project->SetCorePluginPath(path);
  // Without a device the path takes effect when one is set.
  CDevice* device = CDevice::Instance();
  U64 core = 0;
  const DEV_CONFIG config = device->GetConfig();
  // With an empty device name, or one for which GetDeviceInfo does not return 0, there is no core
  // to load for, and only the path is kept.
  if (config.DeviceName[0] && device->GetDeviceInfo(config.DeviceName, &core) == 0)
    LoadCorePlugin(static_cast<U32>(core), false);
}

void CMainWindow::OnActionProjectSetBPTypeTriggered()
{
  if (!CheckCommandArgCount(kProjSetBPType, -1))
    return;
  const QString arg = GetCommandArgs(kProjSetBPType).value(0);
  const int type = ParseEnumValue(arg);
  if (type < 0) {
    SetCommandStatusText(kProjSetBPType, "invalid parameter");
    return;
  }
  SysVarSetValue(GetSysVar(VAR_BREAKPOINT_TYPE), type, false);
  OnSysVarChanged(VAR_BREAKPOINT_TYPE, type);
}

void CMainWindow::OnActionProjectRelocateSymbolsTriggered()
{
  if (!CheckCommandArgCount(kProjRelocateSymbols, -1))
    return;
  const QStringList args = GetCommandArgs(kProjRelocateSymbols);
  bool ok = false;
  // The offset is signed: -0x1000 becomes 0xFFFFF000, and adding that in 32 bits moves an address
  // down by 0x1000. Base 0 takes decimal, 0x and octal texts; a value outside the range of int is
  // refused.
  const int offset = args.value(1).trimmed().toInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kProjRelocateSymbols, QStringLiteral("invalid parameter ") + Quote(args.value(1)));
    return;
  }
  if (ELF_AddRelocation(args.value(0).toUtf8().constData(), static_cast<U32>(offset)) < 0)
    SetCommandStatusText(kProjRelocateSymbols, QStringLiteral("invalid parameter ") + Quote(args.value(0)));
}

// ---- Log files and the running memory zone ----

void CMainWindow::OnActionProjectSetConsoleLogFileTriggered()
{
  if (!CheckCommandArgCount(kProjSetConsoleLogFile, -1))
    return;
  if (CConsoleWindow::Exists())
    CConsoleWindow::Instance()->SetLogFile(GetCommandArgs(kProjSetConsoleLogFile).value(0));
}

void CMainWindow::OnActionProjectSetTerminalLogFileTriggered()
{
  if (!CheckCommandArgCount(kProjSetTerminalLogFile, -1))
    return;
  if (CTerminalText* text = GetTerminalText())
    text->SetLogFile(GetCommandArgs(kProjSetTerminalLogFile).value(0));
}

// The flags in hexadecimal, "0x" optional, as a project's settings line
// gives them. The preference changes through Edit.Preference (unechoed: this
// command was) for this session only: the stored preference stays, so that
// one project's flags do not follow the user into every other project.
void CMainWindow::OnActionProjectDisableSessionSaveTriggered()
{
  if (!CheckCommandArgCount(kProjDisableSessionSave, -1))
    return;
  const QString text = GetCommandArgs(kProjDisableSessionSave).value(0).trimmed();
  bool ok = false;
  // Base 16 holds without the prefix too: 10 gives 16. An empty text is refused and not read as no
  // flags.
  const uint flags = text.toUInt(&ok, 16);
  if (!ok) {
    SetCommandStatusText(kProjDisableSessionSave, "invalid parameter", QuoteIfNeeded(text));
    return;
  }
  PerformEditPreference(PREF_SESSION_SAVE_FLAGS, flags, false, false);
}

void CMainWindow::OnActionProjectSetMemZoneRunningTriggered()
{
  if (!CheckCommandArgCount(kProjSetMemZoneRunning, -1))
    return;
  const QString zone = GetCommandArgs(kProjSetMemZoneRunning).value(0);
  // The zone is not checked here; it becomes the value argument of kEditSysVar, whose handler is
  // called next without arguments of its own. They must be filled in first, and they replace what
  // was set for that command before.
  SetCommandArgs(kEditSysVar, QStringLiteral("VAR_MEM_ZONE_RUNNING"), zone);
  OnActionEditSysVarTriggered();
}

// ---- Text and trace channels ----

void CMainWindow::OnActionSetSemihostingTriggered()
{
  if (!CheckCommandArgCount(kSetSemihosting, -1))
    return;
  bool ok = false;
  const bool on = StringToBool(GetCommandArgs(kSetSemihosting).value(0), &ok);
  if (!ok) {
    SetCommandStatusText(kSetSemihosting, "invalid parameter");
    return;
  }
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->SetCaptureSemihosting(on);
}

void CMainWindow::OnActionConfigSemihostingTriggered()
{
  if (!CheckCommandArgCount(kConfigSemihosting, -1))
    return;
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->ConfigSemihosting(GetCommandArgs(kConfigSemihosting).value(0));
}

void CMainWindow::OnActionSetQMXTriggered()
{
  if (!CheckCommandArgCount(kSetQMX, -1))
    return;
  bool ok = false;
  const bool on = StringToBool(GetCommandArgs(kSetQMX).value(0), &ok);
  if (!ok) {
    SetCommandStatusText(kSetQMX, "invalid parameter");
    return;
  }
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->SetCaptureQMX(on);
  // The variable is stored even when there is no terminal channels object to switch, so the choice
  // is not lost.
  SysVarSetValue(GetSysVar(VAR_QMX_ENABLED), on ? 1 : 0, false);
}

void CMainWindow::OnActionAddQMXSearchRangeTriggered()
{
  if (!CheckCommandArgCount(kProjAddQMXSearchRange, -1))
    return;
  const QStringList args = GetCommandArgs(kProjAddQMXSearchRange);
  bool ok = false;
  const U32 address = args.value(0).trimmed().toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kProjAddQMXSearchRange, "invalid parameter", args.value(0));
    return;
  }
  // Both numbers are read before the device is touched, so a bad size adds no range.
  const U32 size = args.value(1).trimmed().toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kProjAddQMXSearchRange, "invalid parameter", args.value(1));
    return;
  }
  // The device appends under its lock: the device thread reads the ranges
  // when it starts the terminal channel.
  CDevice* device = CDevice::Instance();
  if (device->AddQMXSearchRange(address, size) < 0)
    device->LogWarnMsg("Could not add QMX search range. Buffer full.");
}

void CMainWindow::OnActionProjectConfigSWOTriggered()
{
  if (!CheckCommandArgCount(kProjConfigSWO, -1))
    return;
  const QStringList args = GetCommandArgs(kProjConfigSWO);
  StoreChannelFrequency(VAR_SWO_SPEED, args.value(0));
  StoreChannelFrequency(VAR_SWO_CPU_SPEED, args.value(1));
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->RestartSWO();
}

void CMainWindow::OnActionProjectSetSWOTriggered()
{
  if (!CheckCommandArgCount(kProjSetSWO, -1))
    return;
  const QStringList args = GetCommandArgs(kProjSetSWO);
  bool ok = false;
  // An unreadable switch counts as off here and is not reported.
  const bool on = StringToBool(args.value(0), &ok) && ok;
  // The frequencies are stored before the source is touched, so that they are in place if SWO is
  // selected or restarted below.
  StoreChannelFrequency(VAR_SWO_SPEED, args.value(1));
  StoreChannelFrequency(VAR_SWO_CPU_SPEED, args.value(2));
  const I64 current = GetPrefValue(VAR_TRACE_SOURCE);
  // Switching on gives 3. Switching off gives 0 only if the source was 3; with 1, the ETM source,
  // it stays 1, so turning SWO off does not end another trace.
  const I64 source = on ? kChannelTraceSourceSwo : current == kChannelTraceSourceSwo ? kChannelTraceSourceNone : current;
  // A change can only lead to 3 or 0, so the index below stays within the four names whatever the
  // current value was.
  if (source != current) {
    static const char* const kSourceNames[] = {"TRACE_SOURCE_NONE", "TRACE_SOURCE_ETM", "TRACE_SOURCE_ETB",
                                               "TRACE_SOURCE_SWO"};
    SetCommandArgs(kProjSetTraceSource, QString::fromLatin1(GetEnumText(kSourceNames[source])));
    OnActionProjectSetTraceSourceTriggered();
  } else if (source == kChannelTraceSourceSwo) {
    // The source was SWO already and is not set again, so the restart is what brings in the new
    // frequencies.
    if (CTerminalChannels* channels = GetTerminalChannels())
      channels->RestartSWO();
  }
}

void CMainWindow::OnActionProjectSetTraceSourceTriggered()
{
  if (!CheckCommandArgCount(kProjSetTraceSource, -1))
    return;
  SetCommandArgs(kEditSysVar, QStringLiteral("VAR_TRACE_SOURCE"), GetCommandArgs(kProjSetTraceSource).value(0));
  OnActionEditSysVarTriggered();
}

void CMainWindow::OnActionProjectSetTracePortWidthTriggered()
{
  if (!CheckCommandArgCount(kProjSetTracePortWidth, -1))
    return;
  SetCommandArgs(kEditSysVar, QStringLiteral("VAR_TRACE_PORT_WIDTH"), GetCommandArgs(kProjSetTracePortWidth).value(0));
  OnActionEditSysVarTriggered();
}

void CMainWindow::OnActionProjectSetTraceTimingTriggered()
{
  if (!CheckCommandArgCount(kProjSetTraceTiming, -1))
    return;
  const QStringList args = GetCommandArgs(kProjSetTraceTiming);
  int delays[4] = {};
  // All four are read before any is stored, so a bad or missing one changes nothing.
  for (int n = 0; n < 4; ++n) {
    bool ok = false;
    // Whole-number division cuts towards zero to a multiple of 50: 130 gives 100, -130 gives -100,
    // 49 gives 0. A text that is no number also gives 0, which is why ok is tested afterwards.
    delays[n] = args.value(n).trimmed().toInt(&ok, 10) / kChannelTraceDelayStep * kChannelTraceDelayStep;
    if (!ok) {
      SetCommandStatusText(kProjSetTraceTiming, "invalid parameter");
      return;
    }
  }
  U32 words[4];
  for (int n = 0; n < 4; ++n) {
    // Relies on the ids of the four delay variables following one another from
    // VAR_TRACE_PORT_DELAY_0.
    SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n), delays[n], false);
    // A negative delay keeps its bit pattern: -100 becomes 0xFFFFFF9C.
    words[n] = static_cast<U32>(delays[n]);
  }
  CDevice* device = CDevice::Instance();
  // Without a connection only the variables change and no command is sent.
  if (device->Connected.load())
    device->ExecKestrelCmdAsync(CDevice::BuildTraceSampleAdjustCmd(words).constData());
}

void CMainWindow::OnActionProjectSetTraceFileTriggered()
{
  if (!CheckCommandArgCount(kProjSetTraceFile, -1))
    return;
  const QStringList args = GetCommandArgs(kProjSetTraceFile);
  const QString name = args.value(0);
  // An empty name is accepted: the path is emptied below before a name is stored, so the command
  // then just clears it.
  if (name.size() > kChannelTraceFileMaxLength || (!name.isEmpty() && !CanCreateFile(name))) {
    SetCommandStatusText(kProjSetTraceFile, "invalid filename", name);
    return;
  }
  SYSVAR* path = GetSysVar(VAR_TRACE_FILE_PATH);
  SysVarSetValueFromText(path, QStringLiteral(""), false);
  if (!name.isEmpty())
    SysVarSetValueFromText(path, name, false);
  bool ok = false;
  // The arguments take effect one after another: a bad or missing size stops here with the path
  // already stored, and a bad third argument leaves both path and size stored.
  const U64 maxSize = args.value(1).trimmed().toULongLong(&ok, 10);
  if (!ok) {
    SetCommandStatusText(kProjSetTraceFile, "invalid parameter", args.value(1));
    return;
  }
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE), static_cast<I64>(maxSize), false);
  const bool keepStart = StringToBool(args.value(2), &ok);
  if (!ok) {
    SetCommandStatusText(kProjSetTraceFile, "invalid parameter", args.value(2));
    return;
  }
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_KEEP_START), keepStart ? 1 : 0, false);
  if (CDevice::Instance()->Connected.load())
    LogError(QStringLiteral("Trace file not yet supported. Support will be added soon."));
}
