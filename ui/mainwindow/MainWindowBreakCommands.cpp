// The breakpoint commands: code breakpoints by address or source location,
// data breakpoints, and the edits of a breakpoint's extras. Each handler
// resolves its text, asks the breakpoint list or the engine to act and
// reports a refusal through the status text; none waits for the jobs.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "values/BreakpointList.h"
#include "values/LocationReader.h"

namespace {

constexpr int kLastBPType = BP_TYPE_MIXED;

// A C expression's address (a function, a static variable, anything in
// target memory), else a number, symbol or source location.
bool ResolveAddress(const QString& text, U32* address)
{
  U64 value = 0;
  // The caller's address is written only on success, so the result has to be tested before the
  // address is used.
  if (!BreakpointList::ResolveLocationAddress(text, &value))
    return false;
  *address = static_cast<U32>(value);
  return true;
}

// The breakpoint's instruction text comes from the analysis cache: the
// function holding the address, else the one instruction.
void PrepareInstructionText(U32 address)
{
  CORE_INST_INFO info{};
  // A result of 0 means the cache already holds the instruction, so there is nothing to analyse.
  if (Core::GetCachedInstInfo(&info, address) == 0)
    return;
  static const U8 kAnyBytes = 0;
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, true);
  if (function) {
    const CAddrRange range = ElfApi::GetSymAddrRange(function);
    // An empty range, or an analysis that adds nothing (a result of 0 or less), falls through to
    // the single instruction below.
    if (range.size > 0 && Core::AnalyzeAdd(range.start, range.GetEnd(), &kAnyBytes) > 0)
      return;
  }
  // The length of this one instruction is not known yet, so the range takes the longest the core
  // allows, or 4 bytes where the core information gives 0: address 0x100 then covers 0x100 up to
  // 0x104.
  const U32 length = Core::GetStaticInfo().maxInstLength ? Core::GetStaticInfo().maxInstLength : 4;
  Core::AnalyzeAdd(address, address + length, &kAnyBytes);
}

BP_TYPES CurrentBPType()
{
  return static_cast<BP_TYPES>(GetPrefValue(VAR_BREAKPOINT_TYPE));
}

// A type name or number from 0 to 6; -1 otherwise.
int ReadBPType(const QString& text)
{
  // -1 stands for a refusal because 0 is a valid type; with the last type at 6, a value of 7 gives
  // -1.
  const int type = ParseEnumValue(text.trimmed());
  return type >= 0 && type <= kLastBPType ? type : -1;
}

// The type argument of the Ex commands; a refusal names it in the message.
bool ReadTypeArgument(int command, const QString& text, BP_TYPES* type)
{
  const int read = ReadBPType(text);
  if (read < 0) {
    SetCommandStatusText(command, "invalid parameter: " + text);
    return false;
  }
  *type = static_cast<BP_TYPES>(read);
  return true;
}

// A file and line, else an address's line, else a symbol's.
CSrcLoc SourceLocationOf(const QString& text)
{
  // Only the location part of the match is kept, so callers test IsUsable on it and not whether
  // the text was found.
  return ReadLocation(text, LocationOrder::SourceLine).location;
}

// Base 0 lets the text choose its radix as in C: 0x10 reads as 16, 010 as 8 and 10 as 10. On
// failure value becomes 0 and the result is false, which tells a typed 0 from unreadable text.
bool ReadCUnsigned(const QString& text, U64* value)
{
  bool ok = false;
  *value = text.trimmed().toULongLong(&ok, 0);
  return ok;
}

}  // namespace

// ---- Code breakpoints by address ----

void CMainWindow::OnActionBreakSetWithType(int command, bool withType)
{
  // The plain and the Ex command differ only in where the type comes from: the preference, or the
  // second argument when withType is set. The address is resolved first, so a command with both
  // wrong reports the address.
  if (!CheckCommandArgCount(command, -1))
    return;
  SetCommandStatusText(command, QString());
  const QStringList args = GetCommandArgs(command);
  const QString text = args.value(0);
  U32 address = 0;
  if (!ResolveAddress(text, &address)) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  BP_TYPES type = CurrentBPType();
  if (withType && !ReadTypeArgument(command, args.value(1), &type))
    return;
  // Placed after the last refusal of an argument, so a mistyped command starts no analysis.
  PrepareInstructionText(address);
  // The look-up gets the state and type as well as the address, so that a disabled breakpoint, or
  // one of another type, can still be changed through SetBreakpointAsync.
  if (m_breakpointList.IsBreakpointSetOnAddr(address, BP_STATE_ON, type))
    SetCommandStatusText(command, "Breakpoint already set");
  else
    CDevice::Instance()->SetBreakpointAsync(address, BP_STATE_ON, type);
}

void CMainWindow::OnActionBreakSetTriggered()
{
  OnActionBreakSetWithType(kBreakSet, false);
}

void CMainWindow::OnActionBreakSetExTriggered()
{
  OnActionBreakSetWithType(kBreakSetEx, true);
}

// Reads the engine's list only through its copying look-up: the device
// thread changes the list while this runs.
void CMainWindow::OnActionBreakClearTriggered()
{
  const QString text = GetCommandArg(kBreakClear);
  U32 address = 0;
  if (!ResolveAddress(text, &address)) {
    SetCommandStatusText(kBreakClear, "invalid parameter", text);
    return;
  }
  // The derived mark belongs to the breakpoint list's record and is not among the tests on the
  // engine's entry below, so it is checked here first.
  if (m_breakpointList.GetBreakpoint(U64(address)).derived) {
    SetCommandStatusText(kBreakClear, "Derived instruction breakpoints cannot be cleared");
    return;
  }
  // Starts zeroed: if the look-up copies nothing, InUse stays 0 and the command ends in the not
  // set message. The address is compared as well, so an entry for another address is never taken
  // for this one.
  DEVICE_BP entry{};
  CDevice::Instance()->GetBreakpoint(&entry, address);
  // Run control's own hidden breakpoint is not the user's to clear.
  if (entry.InUse && entry.Addr == address && entry.State != BP_STATE_OFF && entry.State != BP_STATE_ON_HIDDEN)
    CDevice::Instance()->ClearBreakpointAsync(address);
  else
    SetCommandStatusText(kBreakClear, "Breakpoint not set");
}

void CMainWindow::OnActionBreakEnableDisable(int command, BP_STATES op)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  const QString text = GetCommandArgs(command).value(0);
  U32 address = 0;
  if (!ResolveAddress(text, &address)) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  // The type comes from the existing record and is passed back with the new state, so the
  // preference's type plays no part in enabling or disabling.
  const BP_TYPES type = m_breakpointList.GetBreakpoint(U64(address)).permittedType;
  if (m_breakpointList.IsBreakpointSetOnAddr(address, op, type))
    SetCommandStatusText(command, op == BP_STATE_ON ? "Breakpoint not disabled" : "Breakpoint not set");
  else
    CDevice::Instance()->SetBreakpointAsync(address, op, type);
}

void CMainWindow::OnActionBreakEnableTriggered()
{
  OnActionBreakEnableDisable(kBreakEnable, BP_STATE_ON);
}

void CMainWindow::OnActionBreakDisableTriggered()
{
  OnActionBreakEnableDisable(kBreakDisable, BP_STATE_DISABLED);
}

// ---- Source breakpoints ----

void CMainWindow::OnActionBreakSetOnSrcWithType(int command, bool withType)
{
  // The source counterpart of OnActionBreakSetWithType, with the same order of checks and the same
  // rule for the type. No instruction text is prepared here.
  if (!CheckCommandArgCount(command, -1))
    return;
  SetCommandStatusText(command, QString());
  const QStringList args = GetCommandArgs(command);
  const QString text = args.value(0);
  // The location read from the text goes through GetNextCodeLoc before the usable test, so
  // unreadable text and a location that leads to no code end in the same refusal. The check and
  // the set below both use the adjusted location.
  const CSrcLoc location = m_breakpointList.GetNextCodeLoc(SourceLocationOf(text));
  if (!location.IsUsable()) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  BP_TYPES type = CurrentBPType();
  if (withType && !ReadTypeArgument(command, args.value(1), &type))
    return;
  if (m_breakpointList.IsBreakpointSetOnSrc(location, BP_STATE_ON, type))
    SetCommandStatusText(command, "Breakpoint already set");
  else
    m_breakpointList.SetBreakpointsOnSrcLoc(location, BP_STATE_ON, type);
}

void CMainWindow::OnActionBreakSetOnSrcTriggered()
{
  OnActionBreakSetOnSrcWithType(kBreakSetOnSrc, false);
}

void CMainWindow::OnActionBreakSetOnSrcExTriggered()
{
  OnActionBreakSetOnSrcWithType(kBreakSetOnSrcEx, true);
}

void CMainWindow::OnActionBreakOnSrcEnableDisable(int command, BP_STATES op)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  const QString text = GetCommandArgs(command).value(0);
  const CSrcLoc location = SourceLocationOf(text);
  if (!location.IsUsable()) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  const BP_TYPES type = m_breakpointList.GetBreakpoint(location).permittedType;
  if (m_breakpointList.IsBreakpointSetOnSrc(location, op, type))
    SetCommandStatusText(command, op == BP_STATE_ON ? "Breakpoint not disabled" : "Breakpoint not set");
  else
    m_breakpointList.SetBreakpointsOnSrcLoc(location, op, type);
}

void CMainWindow::OnActionBreakEnableOnSrcTriggered()
{
  OnActionBreakOnSrcEnableDisable(kBreakEnableOnSrc, BP_STATE_ON);
}

void CMainWindow::OnActionBreakDisableOnSrcTriggered()
{
  OnActionBreakOnSrcEnableDisable(kBreakDisableOnSrc, BP_STATE_DISABLED);
}

void CMainWindow::OnActionBreakClearOnSrcTriggered()
{
  if (!CheckCommandArgCount(kBreakClearOnSrc, -1))
    return;
  const QString text = GetCommandArgs(kBreakClearOnSrc).value(0);
  const CSrcLoc location = SourceLocationOf(text);
  if (!location.IsUsable()) {
    SetCommandStatusText(kBreakClearOnSrc, "invalid parameter", text);
    return;
  }
  // BP_STATE_OFF is also the answer for a line without a breakpoint, so a record in another state,
  // disabled included, is cleared.
  if (m_breakpointList.GetBreakpoint(location).state != BP_STATE_OFF)
    m_breakpointList.ClearBreakpointsOnSrcLoc(location);
  else
    SetCommandStatusText(kBreakClearOnSrc, "Breakpoint not set");
}

void CMainWindow::OnActionBreakClearAllTriggered()
{
  if (!CheckCommandArgCount(kBreakClearAll, -1))
    return;
  m_breakpointList.ClearAllBreakpointsAsync();
}

void CMainWindow::OnActionBreakClearAllOnDataTriggered()
{
  if (!CheckCommandArgCount(kBreakClearAllOnData, -1))
    return;
  CDevice::Instance()->ClearAllWatchpointsAsync();
}

// ---- Data breakpoints ----

void CMainWindow::OnActionBreakSetOnData(int actionId)
{
  // The single path of the eight data and symbol commands: the command id selects both the
  // arguments to read and, through GetBreakCommandState, the target state. The arguments are
  // parsed in full before any breakpoint is touched.
  const QStringList args = GetCommandArgs(actionId);
  const BP_STATES op = static_cast<BP_STATES>(GetBreakCommandState(actionId));
  if (args.isEmpty()) {
    SetCommandStatusText(actionId, "wrong parameter count");
    return;
  }
  DataBreakpointRecord parsed;
  const int result = DataBreakpointRecord::FromCommandArgs(parsed, args);
  // A negative result gives the position of the bad argument, counted from 1: -1 names args[0] and
  // -3 names args[2]. A position past the end yields empty text through value().
  if (result < 0) {
    SetCommandStatusText(actionId, "invalid parameter", args.value(-result - 1));
    return;
  }
  // A symbol that names a function or has no memory: nothing to watch.
  if (result == 1 && !parsed.InUse) {
    SetCommandStatusText(actionId, "invalid parameter", args.value(0));
    return;
  }
  QList<DataBreakpointRecord> records;
  // Switching on builds the record from the arguments, so no earlier breakpoint has to match. The
  // other states work on the records that match already, of which there can be several, and give
  // each the new state.
  if (op == BP_STATE_ON) {
    parsed.State = BP_STATE_ON;
    records.append(parsed);
  } else {
    records = m_breakpointList.GetDataBreakpoints(args);
    for (DataBreakpointRecord& r : records)
      r.State = op;
  }
  if (records.isEmpty()) {
    SetCommandStatusText(actionId, "No breakpoint matches the given parameters.");
    return;
  }
  // BP_STATE_OFF means removal and has its own call; on and disabled share the set call, with the
  // state held in each record.
  if (op == BP_STATE_OFF)
    BreakpointList::ClearDataBreakpointsAsync(records);
  else
    BreakpointList::SetDataBreakpointsAsync(records);
}

void CMainWindow::OnActionBreakSetOnDataTriggered()
{
  OnActionBreakSetOnData(kBreakSetOnData);
}

void CMainWindow::OnActionBreakClearOnDataTriggered()
{
  OnActionBreakSetOnData(kBreakClearOnData);
}

void CMainWindow::OnActionBreakEnableOnDataTriggered()
{
  OnActionBreakSetOnData(kBreakEnableOnData);
}

void CMainWindow::OnActionBreakDisableOnDataTriggered()
{
  OnActionBreakSetOnData(kBreakDisableOnData);
}

void CMainWindow::OnActionBreakSetOnSymbolTriggered()
{
  OnActionBreakSetOnData(kBreakSetOnSymbol);
}

void CMainWindow::OnActionBreakClearOnSymbolTriggered()
{
  OnActionBreakSetOnData(kBreakClearOnSymbol);
}

void CMainWindow::OnActionBreakEnableOnSymbolTriggered()
{
  OnActionBreakSetOnData(kBreakEnableOnSymbol);
}

void CMainWindow::OnActionBreakDisableOnSymbolTriggered()
{
  OnActionBreakSetOnData(kBreakDisableOnSymbol);
}

// The old one cleared (its address and mask), the new one set; each reports
// under its own command.
void CMainWindow::OnActionBreakEditOnDataTriggered()
{
  const QStringList args = GetCommandArgs(kBreakEditOnData);
  // The shared handler reads its arguments by command id, so the edit first writes them under the
  // two commands it borrows. The clear needs only the first two; the set gets the whole list.
  SetCommandArgList(kBreakClearOnData, args.mid(0, 2));
  SetCommandArgList(kBreakSetOnData, args);
  // The clear has to come first: an edit that keeps address and mask could otherwise match the new
  // breakpoint as well and ask for its removal.
  OnActionBreakSetOnData(kBreakClearOnData);
  OnActionBreakSetOnData(kBreakSetOnData);
}

void CMainWindow::OnActionBreakEditOnSymbolTriggered()
{
  const QStringList args = GetCommandArgs(kBreakEditOnSymbol);
  SetCommandArgList(kBreakClearOnSymbol, args.mid(0, 1));
  SetCommandArgList(kBreakSetOnSymbol, args);
  OnActionBreakSetOnData(kBreakClearOnSymbol);
  OnActionBreakSetOnData(kBreakSetOnSymbol);
}

// ---- A breakpoint's extras ----

void CMainWindow::OnActionBreakEditTriggered()
{
  if (!CheckCommandArgCount(kBreakEdit, -1))
    return;
  const QStringList args = GetCommandArgs(kBreakEdit);
  // The record starts as a copy of the present one, so what is not assigned below goes back
  // unchanged with EditBreakpoint. The extras are replaced as a whole: an argument left out reads
  // as empty and clears its extra.
  BreakpointRecord record = m_breakpointList.GetBreakpoint(args.value(0));
  if (!record.NamesBreakpoint()) {
    SetCommandStatusText(kBreakEdit, "invalid parameter", args.value(0));
    return;
  }
  record.condition = args.value(1);
  bool readable = false;
  // A text StringToBool knows is taken first, then a number, where anything but 0 is true. Text
  // that is neither gives false and is not refused.
  const bool flag = StringToBool(args.value(2), &readable);
  if (readable) {
    record.triggerOnChange = flag;
  } else {
    U64 number = 0;
    record.triggerOnChange = ReadCUnsigned(args.value(2), &number) && number != 0;
  }
  U64 skip = 0;
  // An unreadable or missing count becomes 0; 0x10 gives 16.
  record.skipCount = ReadCUnsigned(args.value(3), &skip) ? static_cast<U32>(skip) : 0;
  record.reloadSkip = false;
  record.taskName = args.value(4);
  record.consoleMessage = args.value(5);
  record.popupMessage = args.value(6);
  // An edit also removes the script callback; the set command handlers below attach one again.
  record.scriptCallback.clear();
  m_breakpointList.EditBreakpoint(record);
}

void CMainWindow::OnActionBreakSetTypeTriggered()
{
  if (!CheckCommandArgCount(kBreakSetType, -1))
    return;
  const QStringList args = GetCommandArgs(kBreakSetType);
  const BreakpointRecord record = m_breakpointList.GetBreakpoint(args.value(0));
  if (!record.NamesBreakpoint()) {
    SetCommandStatusText(kBreakSetType, "invalid parameter", args.value(0));
    return;
  }
  const int type = ReadBPType(args.value(1));
  if (type < 0) {
    SetCommandStatusText(kBreakSetType, "invalid parameter", args.value(1));
    return;
  }
  // A breakpoint with a usable source location is set again through that location, another through
  // its address. The present state is passed along, so a disabled breakpoint stays disabled while
  // its type changes.
  if (record.location.IsUsable())
    m_breakpointList.SetBreakpointsOnSrcLoc(record.location, record.state, static_cast<BP_TYPES>(type));
  else
    BreakpointList::SetBreakpointAsync(static_cast<U32>(record.address), record.state, static_cast<BP_TYPES>(type));
}

void CMainWindow::OnActionBreakSetCommandTriggered()
{
  if (!CheckCommandArgCount(kBreakSetCommand, -1))
    return;
  const QStringList args = GetCommandArgs(kBreakSetCommand);
  BreakpointRecord record = m_breakpointList.GetBreakpoint(args.value(0));
  if (!record.NamesBreakpoint()) {
    SetCommandStatusText(kBreakSetCommand, "invalid parameter", args.value(0));
    return;
  }
  // Only the callback changes; the rest of the record goes back as it was read.
  record.scriptCallback = args.value(1);
  m_breakpointList.EditBreakpoint(record);
}

void CMainWindow::OnActionBreakSetCommandOnAddrTriggered()
{
  if (!CheckCommandArgCount(kBreakSetCommandOnAddr, -1))
    return;
  const QStringList args = GetCommandArgs(kBreakSetCommandOnAddr);
  // The same edit as OnActionBreakSetCommandTriggered, but the text is read in the HexAddress
  // order and the record is looked up by address.
  const LocationMatch match = ReadLocation(args.value(0), LocationOrder::HexAddress);
  BreakpointRecord record = m_breakpointList.GetBreakpoint(match.Found() ? match.address : U64(0));
  if (!record.NamesBreakpoint()) {
    SetCommandStatusText(kBreakSetCommandOnAddr, "invalid parameter", args.value(0));
    return;
  }
  record.scriptCallback = args.value(1);
  m_breakpointList.EditBreakpoint(record);
}
