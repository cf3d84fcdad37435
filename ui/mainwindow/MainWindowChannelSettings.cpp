// The project's setting commands of the target's text and trace channels:
// semihosting, the QMX terminal channel and its search ranges, SWO and its
// clocks, the trace source, port width, line timing and trace file. The
// channel switches go to the terminal window; the trace settings are system
// variables.
#include "ui/mainwindow/MainWindow.h"

#include "core/PathUtils.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/ValueText.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "ui/dialogs/TerminalWindow.h"

#include <QFile>
#include <QFileInfo>

namespace {

// These two values double as indices into kSourceNames in OnActionProjectSetSWOTriggered, so the
// order of that table has to match them.
constexpr I64 kChannelTraceSourceNone = 0;
constexpr I64 kChannelTraceSourceSwo = 3;
constexpr int kChannelTraceDelayStep = 50;
// VAR_TRACE_FILE_PATH holds 99 characters and its end; a longer name would
// send the trace to another file.
constexpr int kChannelTraceFileMaxLength = 99;

// A frequency into its variable, unless the text is none.
void StoreChannelFrequency(int var, const QString& text)
{
  // -1 marks text that gives no frequency; the variable then keeps its value, which lets a command
  // change one clock and leave the other.
  const int hz = ParseInterfaceSpeed(text.toUtf8().constData());
  if (hz != -1)
    SysVarSetValue(GetSysVar(var), hz, false);
}

}  // namespace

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
  if (CTerminalWindow* terminal = GetTerminalWindow())
    terminal->SetCaptureSemihosting(on);
}

void CMainWindow::OnActionConfigSemihostingTriggered()
{
  if (!CheckCommandArgCount(kConfigSemihosting, -1))
    return;
  if (CTerminalWindow* terminal = GetTerminalWindow()) {
    // The configuration text is handed over before ConfigSemihosting, which takes no argument of
    // its own.
    terminal->SetSemihostingConfig(GetCommandArgs(kConfigSemihosting).value(0));
    terminal->ConfigSemihosting();
  }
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
  if (CTerminalWindow* terminal = GetTerminalWindow())
    terminal->SetCaptureQMX(on);
  // Stored whether or not a terminal window exists, so the setting is kept even when there is no
  // window to switch.
  SysVarSetValue(GetSysVar(VAR_QMX_ENABLED), on ? 1 : 0, false);
}

void CMainWindow::OnActionAddQMXSearchRangeTriggered()
{
  if (!CheckCommandArgCount(kProjAddQMXSearchRange, -1))
    return;
  const QStringList args = GetCommandArgs(kProjAddQMXSearchRange);
  bool ok = false;
  // Base 0 accepts decimal, 0x and leading-zero octal text. toUInt fails on empty text and above
  // 0xFFFFFFFF, so a missing argument is refused. Both numbers are read before the device is
  // asked, so a bad size adds no range.
  const U32 address = args.value(0).trimmed().toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kProjAddQMXSearchRange, "invalid parameter", args.value(0));
    return;
  }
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
  // Both clocks are stored before the restart, so that SWO can come up again with the new values.
  StoreChannelFrequency(VAR_SWO_SPEED, args.value(0));
  StoreChannelFrequency(VAR_SWO_CPU_SPEED, args.value(1));
  if (CTerminalWindow* terminal = GetTerminalWindow())
    terminal->RestartSWO();
}

void CMainWindow::OnActionProjectSetSWOTriggered()
{
  if (!CheckCommandArgCount(kProjSetSWO, -1))
    return;
  const QStringList args = GetCommandArgs(kProjSetSWO);
  bool ok = false;
  const bool on = StringToBool(args.value(0), &ok) && ok;
  StoreChannelFrequency(VAR_SWO_SPEED, args.value(1));
  StoreChannelFrequency(VAR_SWO_CPU_SPEED, args.value(2));
  const I64 current = GetPrefValue(VAR_TRACE_SOURCE);
  // Switching on selects SWO. Switching off gives up the trace source only if it is SWO: with 3
  // current, off gives 0; with 1 current, off leaves 1.
  const I64 source = on ? kChannelTraceSourceSwo : current == kChannelTraceSourceSwo ? kChannelTraceSourceNone : current;
  if (source != current) {
    // The index stays in range because source can differ from current only as 0 or 3. The change
    // goes through the trace source command, which is given a name here and not a number.
    static const char* const kSourceNames[] = {"TRACE_SOURCE_NONE", "TRACE_SOURCE_ETM", "TRACE_SOURCE_ETB",
                                               "TRACE_SOURCE_SWO"};
    SetCommandArgs(kProjSetTraceSource, QString::fromLatin1(GetEnumText(kSourceNames[source])));
    OnActionProjectSetTraceSourceTriggered();
  } else if (source == kChannelTraceSourceSwo) {
    // The source was SWO and stays so, which means no source change follows; the restart is asked
    // for here to apply the clocks stored above.
    if (CTerminalWindow* terminal = GetTerminalWindow())
      terminal->RestartSWO();
  }
}

void CMainWindow::OnActionProjectSetTraceSourceTriggered()
{
  if (!CheckCommandArgCount(kProjSetTraceSource, -1))
    return;
  // The arguments are written under kEditSysVar first, because the handler called next takes none
  // and serves that command. The change then follows the same path as any other edit of a system
  // variable.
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
  for (int n = 0; n < 4; ++n) {
    bool ok = false;
    // Integer division rounds each delay toward zero to a multiple of 50: 120 becomes 100 and -70
    // becomes -50. Unreadable text gives 0 here and is refused by the test that follows.
    delays[n] = args.value(n).trimmed().toInt(&ok, 10) / kChannelTraceDelayStep * kChannelTraceDelayStep;
    if (!ok) {
      SetCommandStatusText(kProjSetTraceTiming, "invalid parameter");
      return;
    }
  }
  U32 words[4];
  // Storing starts only after all four values are read, so a bad one changes nothing. The ids from
  // VAR_TRACE_PORT_DELAY_0 on must stay consecutive, since n is added to the first. A negative
  // delay becomes its two's complement word: -50 is 0xFFFFFFCE.
  for (int n = 0; n < 4; ++n) {
    SysVarSetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + n), delays[n], false);
    words[n] = static_cast<U32>(delays[n]);
  }
  CDevice* device = CDevice::Instance();
  // Without a connection only the variables are set.
  if (device->Connected.load())
    device->ExecKestrelCmdAsync(CDevice::BuildTraceSampleAdjustCmd(words).constData());
}

void CMainWindow::OnActionProjectSetTraceFileTriggered()
{
  if (!CheckCommandArgCount(kProjSetTraceFile, -1))
    return;
  const QStringList args = GetCommandArgs(kProjSetTraceFile);
  const QString name = args.value(0);
  // An empty name is allowed and leaves the path empty; CanCreateFile is asked only about other
  // names. 99 characters pass and 100 are refused.
  if (name.size() > kChannelTraceFileMaxLength || (!name.isEmpty() && !CanCreateFile(name))) {
    SetCommandStatusText(kProjSetTraceFile, "invalid filename", name);
    return;
  }
  SYSVAR* path = GetSysVar(VAR_TRACE_FILE_PATH);
  SysVarSetValueFromText(path, QStringLiteral(""), false);
  if (!name.isEmpty())
    SysVarSetValueFromText(path, name, false);
  bool ok = false;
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
