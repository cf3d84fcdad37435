// The disassembly window's actions and their commands, its context menus,
// the Go To dialog, breakpoints from the side bar, what it keeps in the
// settings store and the user file, and its program and device events.
// The window never acts on the target itself: every command goes through
// the command layer.
#include "ui/source/DisassemblyWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/ValueText.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/PopupMenu.h"
#include "ui/source/SideBar.h"
#include "values/BreakpointList.h"

#include <QAction>
#include <QIcon>
#include <QPlainTextEdit>

namespace {

const char kSettingsGroup[] = "DisassemblyWindow";
const char kLastInputKey[] = "Last Input Text";

const char kGoToHelp[] =
  "Address: \t\t e.g.  0x80000000\nFunction:\t\t e.g.  main\nLabel:   \t\t e.g.  $vectors\nRegister:\t\t e.g.  LR\n";

// Loading and saving share this list. If the two differed, a saved value would not be found again.
QStringList SettingsGroups()
{
  return {QStringLiteral("AppData"), QString::fromLatin1(kSettingsGroup)};
}

// Command arguments name addresses by eight upper-case digits.
QString AddressArg(U64 address)
{
  return FormatHex(address, 8, false, false).toUpper();
}

// The result can be null, so callers test it before they add it to a menu or to the window.
QAction* CommandAction(int command)
{
  return GetCommandAction(command);
}

}  // namespace

void CDisassemblyWindow::SetupCommands()
{
  // One row describes one action. The member column holds the address of the window's pointer,
  // which the loop fills in. The slot column holds the text made by SLOT or SIGNAL, so one
  // string-based connect serves both kinds; the reset action is tied straight to the window's
  // ResetExecCounters signal and has no slot of its own. A misspelt name here fails only at run
  // time.
  const struct {
    QAction** member;
    int command;
    const char* name;
    const char* text;
    const char* icon;
    bool checkable;
    bool enabled;
    const char* slot;
  } actions[] = {
    {&m_actionViewPC, kAsmViewPC, "actionAsmViewPC", "Go To &PC", "arrow-pc.png", false, true,
     SLOT(OnActionViewPCTriggered())},
    {&m_actionViewAddress, kAsmViewAddress, "actionAsmViewAddress", "&Go To...", "go-to.png", false, true,
     SLOT(OnActionViewAddressTriggered())},
    {&m_actionSetNextPC, kAsmSetNextPC, "actionAsmSetNextPC", "Set &Next PC", "set-next-statement.png", false, false,
     SLOT(OnActionSetNextPCTriggered())},
    {&m_actionRunToCursor, kAsmRunToCursor, "actionAsmRunToCursor", "&Run To Cursor", "arrow-cursor.png", false,
     false, SLOT(OnActionRunToCursorTriggered())},
    {&m_actionShowSource, kAsmShowSource, "actionAsmShowSource", "S&ource Lines", nullptr, true, true,
     SLOT(OnActionShowSourceTriggered())},
    {&m_actionShowLabels, kAsmShowLabels, "actionAsmShowLabels", "&Labels", nullptr, true, true,
     SLOT(OnActionShowLabelsTriggered())},
    {&m_actionShowCodeProfile, kAsmShowCodeProfile, "actionAsmShowCodeProfile", "&Execution Counters", nullptr, true,
     false, SLOT(OnActionShowCodeProfileTriggered())},
    {&m_actionResetCodeProfile, kAsmResetCodeProfile, "actionAsmResetCodeProfile", "&Reset Execution Counters",
     nullptr, false, false, SIGNAL(ResetExecCounters())},
    {&m_actionShowInstEncodings, kAsmShowInstEncodings, "actionAsmShowInstEncodings", "&Instruction Encodings",
     nullptr, true, true, SLOT(OnActionShowInstEncodingsTriggered())},
    {&m_actionExport, kAsmExport, "actionAsmExport", "&Export...", "drive-download.png", false, false,
     SLOT(OnActionExportTriggered())},
  };
  for (const auto& a : actions) {
    auto* action = new QAction(tr(a.text), this);
    action->setObjectName(QString::fromLatin1(a.name));
    if (a.icon)
      action->setIcon(GetIcon(QString::fromLatin1(a.icon)));
    action->setCheckable(a.checkable);
    // Only a starting state. SyncHeaderActions and UpdateActions, called at the end, set the marks
    // from the preferences. setChecked does not emit triggered, so no preference is edited on the
    // way.
    action->setChecked(a.checkable && a.command != kAsmShowCodeProfile);
    action->setEnabled(a.enabled);
    // The shortcut works while the window or a child has the focus, which matters because the
    // focus normally sits in the editor. Outside this window the same keys stay free for others.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Only these: the base window's own actions belong to whichever window
    // links them.
    LinkCommandAction(a.command, action);
    // A shortcut with this context works only through a widget that holds the action, so linking
    // it to a command is not enough.
    addAction(action);
    if (a.slot)
      connect(action, SIGNAL(triggered()), this, a.slot);
    *a.member = action;
  }
  // Copy and View Source are shared actions that this window does not create. Adding them here
  // makes their shortcuts reachable from it, and one that is null is skipped.
  for (int command : {kEditCopy, kViewSource})
    if (QAction* action = CommandAction(command))
      addAction(action);
  // Each of the three signals carries a point in its sender's own coordinates, so each handler
  // expects a different origin.
  connect(sideBar, &QWidget::customContextMenuRequested, this, &CDisassemblyWindow::OnSideBarContextMenuRequested);
  sideBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(textEditor, &QWidget::customContextMenuRequested, this, &CDisassemblyWindow::OnContextMenuRequested);
  connect(this, &QWidget::customContextMenuRequested, this, &CDisassemblyWindow::ShowContextMenu);
  // The rows stay when the window is hidden or the target disconnected.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Follows the loop above, because SyncHeaderActions uses the source and label actions without a
  // null check.
  LoadSettings();
  SyncHeaderActions();
  UpdateActions();
}

void CDisassemblyWindow::LoadSettings()
{
  m_lastInputText = GetSetting(SettingsGroups(), QString::fromLatin1(kLastInputKey), QStringLiteral("0")).toString();
}

void CDisassemblyWindow::SaveSettings()
{
  SetSetting(SettingsGroups(), QString::fromLatin1(kLastInputKey), m_lastInputText);
}

bool CDisassemblyWindow::IsTargetHalted() const
{
  CDevice* device = CDevice::Instance();
  // The halted flag counts only together with a connection, so commands that need a stopped target
  // stay unavailable without one.
  return device->Connected.load() && device->Halted.load();
}

// ---- Actions ----

void CDisassemblyWindow::UpdateActions()
{
  // Until SetupCommands has run, the action pointers are null. The first one it makes stands for
  // them all, and an early call goes to the base class alone.
  if (!m_actionViewPC) {
    CWindow::UpdateActions();
    return;
  }
  SetActionAvailable(m_actionViewAddress, true);
  const bool halted = IsTargetHalted();
  for (QAction* action : {m_actionViewPC, m_actionSetNextPC, m_actionRunToCursor})
    SetActionAvailable(action, halted);

  CDevice* device = CDevice::Instance();
  const I64 source = GetPrefValue(VAR_TRACE_SOURCE);
  // Picks the capability that belongs to the chosen trace source: 1 asks for trace pins, 2 for a
  // trace buffer, and any other value, 0 included, for SWO.
  const int cap = source == 1 ? HW_CAP_TRACE_PINS : source == 2 ? HW_CAP_TRACE_BUFFER : HW_CAP_TRACE_SWO;
  const bool trace = device->Caps[cap].load() != 0;
  for (QAction* action : {m_actionShowCodeProfile, m_actionResetCodeProfile}) {
    // Without that capability the two counter actions disappear from the menus and are not merely
    // greyed out.
    action->setVisible(trace);
    SetActionAvailable(action, trace);
  }
  for (QAction* action : {m_actionExport, m_actionShowInstEncodings}) {
    action->setVisible(true);
    SetActionAvailable(action, true);
  }
  // The marks are read back from the preferences each time, so they also follow changes that did
  // not come from this window's menu.
  m_actionShowCodeProfile->setChecked(GetPrefValue(PREF_SHOW_ASM_CODE_PROFILE) != 0);
  m_actionShowInstEncodings->setChecked(GetPrefValue(PREF_SHOW_ENCODINGS_ASM) != 0);
  const QString selected = GetSelectedText();
  // Copy receives its text whenever a block is marked, even if that text is empty. The two view
  // commands receive it only when there is some, since it names what they should show.
  if (HasBlockSelection())
    SetCommandArgs(kEditCopy, selected);
  if (!selected.isEmpty()) {
    SetCommandArgs(kViewData, selected);
    SetCommandArgs(kViewSource, selected);
  }
  CWindow::UpdateActions();
}

void CDisassemblyWindow::SyncHeaderActions()
{
  m_actionShowSource->setChecked(GetPrefValue(PREF_SHOW_ASM_SOURCE) != 0);
  m_actionShowLabels->setChecked(GetPrefValue(PREF_SHOW_ASM_LABELS) != 0);
  // Header rows are needed as soon as one kind is shown: with source lines off and labels on they
  // stay, and they go only when both are off.
  m_rows.SetHeaderRowsShown(m_actionShowSource->isChecked() || m_actionShowLabels->isChecked());
}

void CDisassemblyWindow::OnActionViewPCTriggered()
{
  TriggerCommand(kViewPC);
}

void CDisassemblyWindow::OnActionViewAddressTriggered()
{
  CInputDialog dialog(this);
  dialog.SetTitle(m_actionViewAddress->text());
  dialog.setWindowIcon(m_actionViewAddress->icon());
  dialog.SetLabel(QStringLiteral("Disassembly Location:"));
  const QString selected = GetSelectedText();
  // Marked text is offered first, so a symbol can be selected in the view and followed. The last
  // input serves when nothing is marked.
  dialog.SetTextValue(selected.isEmpty() ? m_lastInputText : selected);
  dialog.SetHelpText(QString::fromLatin1(kGoToHelp));
  const QString text = dialog.GetText().trimmed();
  // Blank input goes nowhere: the command's stored arguments are cleared, and the remembered text
  // stays as it was.
  if (text.isEmpty()) {
    SetCommandArgList(kAsmViewAddress, QStringList());
    return;
  }
  // Remembered before the command runs, so a location that turns out not to exist can be corrected
  // the next time the dialog opens.
  m_lastInputText = text;
  PerformCommand(kViewDisassembly, text);
}

void CDisassemblyWindow::RunOnTargetRow(int command)
{
  // Following the PC, the PC's row; without any row there is nothing to
  // run to, and no address to make the PC.
  const I64 address = m_rows.GetRowAddr(m_rows.GetTargetRow());
  if (address < 0)
    return;
  PerformCommand(command, AddressArg(static_cast<U64>(address)));
}

void CDisassemblyWindow::OnActionSetNextPCTriggered()
{
  RunOnTargetRow(kDebugSetNextPC);
}

void CDisassemblyWindow::OnActionRunToCursorTriggered()
{
  RunOnTargetRow(kDebugRunTo);
}

void CDisassemblyWindow::OnActionShowSourceTriggered()
{
  // Qt has already flipped the check mark when triggered arrives, so isChecked is the new state.
  // This slot edits only the preference; the code that rebuilds the rows is in SetPreference, as
  // it is for the other toggles.
  PerformEditPreference(PREF_SHOW_ASM_SOURCE, m_actionShowSource->isChecked(), false, true);
}

void CDisassemblyWindow::OnActionShowLabelsTriggered()
{
  PerformEditPreference(PREF_SHOW_ASM_LABELS, m_actionShowLabels->isChecked(), false, true);
}

void CDisassemblyWindow::OnActionShowInstEncodingsTriggered()
{
  PerformEditPreference(PREF_SHOW_ENCODINGS_ASM, m_actionShowInstEncodings->isChecked(), false, true);
}

void CDisassemblyWindow::OnActionShowCodeProfileTriggered()
{
  PerformEditPreference(PREF_SHOW_ASM_CODE_PROFILE, m_actionShowCodeProfile->isChecked(), false, true);
}

// ---- Breakpoints from the side bar ----

void CDisassemblyWindow::OnSidebarClicked(int row, int button)
{
  // The side bar counts from the top of the view: with TopRow 40, a click on row 3 means table row
  // 43. A click below the last row finds none and is ignored.
  const DisasmRow* r = m_rows.Row(m_rows.TopRow + row);
  if (!r)
    return;
  // Copied before the signal goes out, because a connected slot may change the rows and leave r
  // pointing at nothing valid.
  const U32 address = r->Addr;
  emit InstSelected(address);
  // A right click selects the row and leaves the breakpoint alone; the menu comes through its own
  // signal.
  if (button == Qt::RightButton)
    return;
  // m_breakpoints is a QPointer and turns null when the list is destroyed. A default record is
  // then used instead.
  const BreakpointRecord bp = m_breakpoints ? m_breakpoints->GetBreakpoint(U64(address)) : BreakpointRecord();
  int command = kBPClear;
  // A click on a row without a breakpoint sets one. A derived breakpoint is not cleared but
  // toggled between disabled and enabled, and every other kind is cleared by the default above.
  if (bp.state == BP_STATE_OFF)
    command = kBPSet;
  else if (bp.derived)
    command = bp.state == BP_STATE_ON ? kBPDisable : kBPEnable;
  PerformCommand(command, AddressArg(address));
}

// ---- Context menus ----

void CDisassemblyWindow::ShowContextMenu(QPoint pos)
{
  const QPoint inSideBar = sideBar->mapFrom(this, pos);
  const QPoint inEditor = textEditor->mapFrom(this, pos);
  // A hidden side bar can still have a rectangle that contains the point, so visibility is tested
  // as well. A point in neither area opens nothing.
  if (sideBar->isVisible() && sideBar->rect().contains(inSideBar))
    OnSideBarContextMenuRequested(inSideBar);
  else if (textEditor->rect().contains(inEditor))
    OnContextMenuRequested(inEditor);
}

void CDisassemblyWindow::OnSideBarContextMenuRequested(QPoint pos)
{
  CPopupMenu menu(this);
  for (int command : {kBPClear, kBPClearStartTP, kBPClearStopTP, kBPSet, kBPEditDialog, kBPSetStartTP, kBPSetStopTP})
    if (QAction* action = CommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  menu.addAction(m_actionShowCodeProfile);
  menu.addAction(m_actionResetCodeProfile);
  menu.Exec(sideBar->mapToGlobal(pos));
}

void CDisassemblyWindow::OnContextMenuRequested(QPoint pos)
{
  if (IsEmpty())
    return;
  const QString selected = GetSelectedText();
  // Brings the actions up to date before the menu shows them, and hands the marked text to Copy
  // and the view commands.
  UpdateActions();
  CPopupMenu menu(this);
  QAction* copy = CommandAction(kEditCopy);
  // Copy and its separator appear only when there is text to copy, so the menu does not open with
  // a stray line.
  if (copy && !selected.isEmpty()) {
    menu.addAction(copy);
    AddSeparator(&menu, QString());
  }
  for (int command : {kBPClear, kBPClearStartTP, kBPClearStopTP, kBPSet, kBPEditDialog, kBPSetStartTP, kBPSetStopTP})
    if (QAction* action = CommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  menu.addAction(m_actionSetNextPC);
  menu.addAction(m_actionRunToCursor);
  AddSeparator(&menu, QString());
  for (int command : {kViewSource, kViewData})
    if (QAction* action = CommandAction(command))
      menu.addAction(action);
  AddSeparator(&menu, QString());
  menu.addAction(m_actionViewPC);
  menu.addAction(m_actionViewAddress);
  AddSeparator(&menu, QString());
  menu.addAction(m_actionShowSource);
  menu.addAction(m_actionShowLabels);
  menu.addAction(m_actionShowCodeProfile);
  menu.addAction(m_actionShowInstEncodings);
  AddSeparator(&menu, QString());
  menu.addAction(m_actionExport);
  menu.Exec(textEditor->mapToGlobal(pos));
  // The marked block ends with the menu, whatever was chosen, and the repaint removes its
  // highlight.
  ClearBlockSelection();
  Repaint();
}

// ---- Preferences and user file ----

void CDisassemblyWindow::SetPreference(int id, I64 value)
{
  switch (id) {
  case PREF_SHOW_SIDEBAR_ASM:
    sideBar->setVisible(value != 0);
    break;
  case PREF_SHOW_ASM_CODE_PROFILE:
    // Counters need the side bar, whatever its own preference.
    sideBar->setVisible(true);
    sideBar->SetShowCounts(value != 0);
    sideBar->update();
    // Signals are public member functions in Qt, so the window can emit one on behalf of the side
    // bar.
    emit sideBar->StateChanged();
    break;
  case PREF_SHOW_ASM_SOURCE:
  case PREF_SHOW_ASM_LABELS:
    // The table must know whether header rows are wanted before RefreshAt rebuilds it; the other
    // way round, the old layout would come back.
    SyncHeaderActions();
    RefreshAt();
    break;
  case PREF_SHOW_HEX_BLOCKS:
    // This preference changes the text itself, so cached text has to go before the rows are
    // rebuilt. Showing encodings, below, needs no such step.
    ClearDisassemblyCache();
    RefreshAt();
    break;
  case PREF_SHOW_ENCODINGS_ASM:
    RefreshAt();
    break;
  default:
    CWindow::SetPreference(id, value);
    break;
  }
  // Reached for every preference, also those passed to the base class, so the check marks match
  // whichever one changed.
  UpdateActions();
}

QList<int> CDisassemblyWindow::GetUserSettings() const
{
  // Adds one setting to those of the base class. This and the next four overrides belong together:
  // name, id, value and writing must agree, or the setting cannot be both saved and read back.
  return CWindow::GetUserSettings() << WUS_EXEC_COUNTERS_SHOWN;
}

int CDisassemblyWindow::GetUserSetting(const QString& name) const
{
  if (name == QLatin1String("ExecCountersShown"))
    return WUS_EXEC_COUNTERS_SHOWN;
  return CWindow::GetUserSetting(name);
}

QString CDisassemblyWindow::GetUserSettingName(int id) const
{
  if (id == WUS_EXEC_COUNTERS_SHOWN)
    return QStringLiteral("ExecCountersShown");
  return CWindow::GetUserSettingName(id);
}

QString CDisassemblyWindow::GetUserSettingValueStr(int id) const
{
  // The value is taken from the preference and not from the side bar, so it is right even if the
  // bar has not been updated yet.
  if (id == WUS_EXEC_COUNTERS_SHOWN)
    return QString::number(GetPrefValue(PREF_SHOW_ASM_CODE_PROFILE));
  return CWindow::GetUserSettingValueStr(id);
}

bool CDisassemblyWindow::SetUserSetting(const QString& name, const QString& value)
{
  // The name is resolved by GetUserSetting, so its spelling is compared in one place only. Other
  // names go to the base class.
  if (GetUserSetting(name) == WUS_EXEC_COUNTERS_SHOWN) {
    PerformEditPreference(PREF_SHOW_ASM_CODE_PROFILE, StringToBool(value, nullptr) ? 1 : 0, false, false);
    return true;
  }
  return CWindow::SetUserSetting(name, value);
}

// ---- Rows ----

void CDisassemblyWindow::Clear()
{
  m_rows.Clear();
  sideBar->Clear();
  textEditor->clear();
  // The set holds row positions of the old view, which mean nothing once the table is empty.
  m_repaintRows.clear();
  // Sent last, so that listeners who ask IsEmpty while connected already see the empty table.
  emit ContentChanged();
}

// ---- Program and plug-in events ----

void CDisassemblyWindow::OnInstSelected(I64) {}

void CDisassemblyWindow::OnDataFileOpened(QString)
{
  // While disconnected, IsEmpty depends on the program image, so opening a file can turn the
  // window from empty to filled.
  emit ContentChanged();
}

void CDisassemblyWindow::OnPluginUnloaded(QString, PLUGIN_TYPES type)
{
  // Other kinds of plug-in do not affect IsEmpty, which asks first whether the core support is
  // initialised.
  if (type == PLUGIN_TYPE_CORE)
    emit ContentChanged();
}

void CDisassemblyWindow::OnPluginLoaded(QString, PLUGIN_TYPES type)
{
  if (type != PLUGIN_TYPE_CORE)
    return;
  emit ContentChanged();
  // The program's main, else its entry point, else its lowest address.
  I64 address = -1;
  if (const ELF_SYM_HANDLE main = ElfApi::GetMainFunc())
    address = ElfApi::GetSymAddr(main);
  if (address < 0)
    address = ElfApi::GetEntryPoint();
  // Zero is a valid address, so each step tests for a negative value and not for zero. With no
  // main and an entry point of 0, the view goes to 0 and the base address is not asked for.
  if (address < 0)
    address = ElfApi::GetProgramBaseAddr();
  if (address >= 0)
    ScrollToAddr(static_cast<U64>(address));
}

void CDisassemblyWindow::OnPluginReconfigured(QString filePath, PLUGIN_TYPES type)
{
  // Treated like a fresh load, so the view also jumps back to the program's start address.
  OnPluginLoaded(filePath, type);
}

// ---- Device events ----

void CDisassemblyWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  // Connecting moves the test in IsEmpty from the program image to the row table, so the answer
  // can change although no row did. Disconnecting moves it back.
  emit ContentChanged();
  update();
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceDisconnectDone()
{
  emit ContentChanged();
  CWindow::OnDeviceDisconnectDone();
}

void CDisassemblyWindow::OnDeviceResumeDone(RESUME_MODES)
{
  // A hidden window can skip this, since OnVisibilityChanged repaints it when it is shown again.
  if (!IsEnabled() || !isVisible())
    return;
  Repaint();
  UpdateSidebar();
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS)
{
  // The event may be out of date when it arrives: the target may be running again or stand
  // elsewhere. Following it then would move the view to an old place.
  if (!IsCurrentPC(pc) || !CDevice::Instance()->Halted.load())
    return;
  GoToPc(pc);
}

void CDisassemblyWindow::OnCallStackUnwinded()
{
  UpdateSidebar();
  Repaint();
}

void CDisassemblyWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  if (int(mode) == 3)
    return;
  // The empty reason does no harm, as the halt handler ignores that argument. Its checks for a
  // current program counter apply to a reset too.
  OnDeviceHaltDone(pc, HALT_REASONS());
}

void CDisassemblyWindow::OnDeviceStepped(U32 pc)
{
  UpdateActions();
  CWindow::OnDeviceStepped(pc);
  // Only the active window announces the new instruction, with the program counter aligned first
  // so that it matches the start of a row.
  if (IsActive())
    emit InstSelected(I64(AlignDisasmAddr(pc)));
}

void CDisassemblyWindow::OnDeviceConfigParamChanged(int id, int)
{
  // The target's endianness changes every instruction's text.
  if (id == 9)
    RefreshAt();
}

void CDisassemblyWindow::OnDeviceExecModeChanged(U32)
{
  // Another instruction set: every row and every cached text is stale. The
  // rows come back, decoded anew, with the next program counter or scroll.
  ClearDisassemblyCache();
  m_rows.Clear();
  RefreshAt();
  Repaint();
}

void CDisassemblyWindow::OnDeviceBPStateChanged()
{
  UpdateSidebar();
}

void CDisassemblyWindow::OnDeviceTPStateChanged()
{
  UpdateSidebar();
}

void CDisassemblyWindow::OnDeviceStartInstTraceDone()
{
  sideBar->SetUpdateTimerRunning(true);
}

void CDisassemblyWindow::OnDeviceStopInstTraceDone()
{
  sideBar->SetUpdateTimerRunning(false);
}
