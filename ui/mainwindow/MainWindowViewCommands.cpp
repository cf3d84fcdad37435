// The View commands: from a symbol, an address, an address range, a register
// or a source location to where its data lives (memory window, register
// window, memory usage window) and to its code (source, disassembly, call
// graph, instruction trace). None stores a result.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberParse.h"
#include "device/Device.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CallGraphWindow.h"
#include "ui/trace/InstrTraceWindow.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"
#include "values/LocationReader.h"
#include "values/Symbol.h"

#include <QPlainTextEdit>

namespace {

// The DWARF tag numbers of DW_TAG_pointer_type (0x0f) and DW_TAG_reference_type (0x10), compared
// with the tag of a symbol's type.
constexpr U32 kTagPointerType = 15;
constexpr U32 kTagReferenceType = 16;

// The other fields start at zero and callers fill in what the kind needs. The count must be 1,
// because ResolveDataLocation takes a count of 0 as nothing found.
ELF_SYM_LOC OnePiece(U32 kind)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = kind;
  return loc;
}

ELF_SYM_LOC MemoryPiece(U64 address)
{
  ELF_SYM_LOC loc = OnePiece(ELF_LOC_MEM);
  // Locations hold 32-bit addresses, so only the low half of a wider one is kept.
  loc.pieces[0].address = static_cast<U32>(address);
  return loc;
}

// The find results window steps to its next or previous record, or the
// command fails saying there is none.
void ShowAdjacentFindResult(int command, int step)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  // With no window, or a window without results, the command ends with the same status text.
  // ShowAdjacentResult is asked only when there is something to step through.
  CFindResultsWindow* results = CFindResultsWindow::Exists() ? CFindResultsWindow::Instance() : nullptr;
  if (!results || CFindResultsWindow::GetResults().isEmpty())
    SetCommandStatusText(command, QStringLiteral("no find results"));
  else if (!results->ShowAdjacentResult(step))
    SetCommandStatusText(command, step > 0 ? QStringLiteral("no next find result")
                                           : QStringLiteral("no previous find result"));
}

// Asks the symbol itself first and then the tag of its type symbol. A missing handle or type
// leaves the tag at 0, which matches neither constant.
bool IsPointerSymbol(const CSymbol& symbol)
{
  if (symbol.IsPointer() || symbol.IsReference())
    return true;
  const ELF_SYM_HANDLE type = symbol.GetHandle() ? ElfApi::GetTypeSym(symbol.GetHandle(), true) : 0;
  const U32 tag = type ? ElfApi::GetSymTag(type) : 0;
  return tag == kTagPointerType || tag == kTagReferenceType;
}

// The address a resolved location shows: a lone constant, else memory.
bool LocationAddress(const ELF_SYM_LOC& loc, bool withMemory, U64* address)
{
  // The constant test comes first and holds whatever withMemory says. The address is written only
  // when the function returns true.
  if (ELF_IsConstLoc(&loc)) {
    *address = loc.pieces[0].value;
    return true;
  }
  if (!withMemory || !ELF_IsMemoryLoc(&loc))
    return false;
  const ELF_LOC_PIECE& p = loc.pieces[0];
  // The offset counts only for the kind that carries one. The sum is made in signed 64 bits and
  // then cut to 32, so 0x20000010 with offset -16 gives 0x20000000.
  const I64 offset = p.kind == ELF_LOC_MEM_OFFSET ? p.offset : 0;
  *address = static_cast<U32>(static_cast<I64>(p.address) + offset);
  return true;
}

QString HexArg(U64 value)
{
  // Only the digits are put in upper case, which keeps the prefix as "0x": 0x2000ABCD.
  return "0x" + QString::number(value, 16).toUpper();
}

// Address text: hexadecimal, units and separators as typed.
bool ReadAddressText(const QString& text, U64* value)
{
  // On failure the value is left as it was, so callers set it beforehand or test the result.
  bool ok = false;
  const I64 number = ParseNumber(text, 16, &ok);
  if (ok)
    *value = static_cast<U64>(number);
  return ok;
}

// A code location's address: a symbol, file:line or number, else the value
// the first register window holds for a register of that name.
bool ResolveCodeAddress(const QString& text, U64* address)
{
  // Locations are tried before registers, so a symbol that shares a register's name wins.
  const LocationMatch match = ReadLocation(text, LocationOrder::StoreLocation);
  if (match.Found()) {
    *address = match.address;
    return true;
  }
  const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
  const int reg = registers ? registers->GetKestrelRegIdx(text) : -1;
  // Starts false, so text that names no register fails. For a register the address is written even
  // if its value is not valid, which means the result must be tested before the address is used.
  bool valid = false;
  if (reg >= 0)
    *address = registers->GetRegValue(reg, valid);
  return valid;
}

}  // namespace

// Builds an unevaluated location in up to three steps: the data location of an expression, else a
// plain address, else a register of that name. The result is then evaluated against a stack frame.
// Both outputs are written whether or not it succeeds, and success means at least one piece
// remains.
bool CMainWindow::ResolveDataLocation(const QString& text, ELF_SYM_LOC* location, U32* size) const
{
  ELF_SYM_LOC loc{};
  const LocationMatch match = ReadLocation(text, LocationOrder::DataLocation);
  *size = match.size;
  if (match.reading == LocationReading::ExpressionData) {
    loc = match.value.GetDataLoc();
    // A pointer shows what it points to.
    if ((ELF_IsMemoryLoc(&loc) || ELF_IsRegisterLoc(&loc)) && loc.count == 1 && IsPointerSymbol(match.value)) {
      // A copy is needed because p is the same piece and is cleared before its base is filled in.
      const ELF_LOC_PIECE inner = loc.pieces[0];
      ELF_LOC_PIECE& p = loc.pieces[0];
      p = ELF_LOC_PIECE{};
      p.kind = ELF_LOC_REG_INDIRECT;
      p.size = inner.size;
      // The place of the pointer becomes the base of an indirect piece. For a pointer stored at
      // 0x20000010, the base is that memory piece and the new piece stands for the address held
      // there.
      p.base = {inner.kind, inner.address, inner.reg, inner.offset};
    }
  } else if (match.Found()) {
    loc = MemoryPiece(match.address);
  }
  // Also reached when an expression was read but gave no data location, so a register name still
  // gets its chance.
  if (loc.count == 0) {
    const CRegisterWindow* registers = GetRegisterWindow(0);
    const int reg = registers ? registers->GetKestrelRegIdx(text) : -1;
    if (reg >= 0) {
      // A register has no symbol to give its size, so it counts as four bytes.
      loc = OnePiece(ELF_LOC_REG);
      loc.pieces[0].reg = static_cast<U32>(reg);
      *size = 4;
    }
  }
  // Pieces that depend on registers or on the frame need a frame to become concrete, so every
  // location passes through here, even an empty one.
  const CCallStack* stack = CCallStack::Instance();
  *location = EvalFrameDataLoc(stack->GetFrame(0, 0), loc);
  return location->count > 0;
}

// ---- Data ----

// The location text (empty: nothing to do) with its location and size; a
// size the location does not give comes from the second argument.
QString CMainWindow::ResolveDataLocationArgs(const QStringList& args, ELF_SYM_LOC* location, U32* size) const
{
  const QString text = args.value(0).trimmed();
  if (text.isEmpty())
    return text;
  // The result is ignored because callers test the location itself. For empty text neither output
  // is touched, so callers pass them in zeroed.
  ResolveDataLocation(text, location, size);
  if (*size == 0) {
    // The given size is read as hexadecimal like an address: "10" means 16 bytes. Text that does
    // not parse leaves the size at 0, meaning unknown.
    U64 given = 0;
    *size = ReadAddressText(args.value(1), &given) ? static_cast<U32>(given) : 0;
  }
  return text;
}

// Resolves the text once and hands over to the memory or the register view, depending on where the
// data lives. A location that is neither one address nor purely registers fails with a status
// text.
void CMainWindow::OnActionViewDataTriggered()
{
  ELF_SYM_LOC loc{};
  U32 size = 0;
  const QString text = ResolveDataLocationArgs(GetCommandArgs(kViewData), &loc, &size);
  if (text.isEmpty())
    return;
  U64 address = 0;
  if (LocationAddress(loc, true, &address)) {
    // The memory command is called directly and reads its input from its own arguments, so these
    // must be set first. An unknown size goes as empty text, not as "0x0".
    SetCommandArgs(kViewMemory, HexArg(address), size ? HexArg(size) : QString());
    OnActionViewMemoryTriggered();
  } else if (ELF_IsRegisterLoc(&loc) && !ELF_IsMixedLoc(&loc)) {
    // Only the register of the first piece is shown, even when the value is spread over several.
    OnActionViewRegisterTriggered(static_cast<int>(loc.pieces[0].reg));
  } else {
    SetCommandStatusText(kViewData, "could not resolve the memory location of this symbol");
    return;
  }
  // The arguments now hold the trimmed text alone, without a size.
  SetCommandArgs(kViewData, text);
}

void CMainWindow::OnActionViewMemoryMapTriggered()
{
  ELF_SYM_LOC loc{};
  U32 size = 0;
  const QString text = ResolveDataLocationArgs(GetCommandArgs(kViewMemoryMap), &loc, &size);
  if (text.isEmpty())
    return;
  U64 address = 0;
  // Tested before the window is fetched, so a failed lookup does not open the memory map.
  if (!LocationAddress(loc, true, &address)) {
    SetCommandStatusText(kViewMemoryMap, "could not resolve the memory location of this symbol");
    return;
  }
  CMemoryUsageWindow* window = CMemoryUsageWindow::Instance(this);
  ShowWindow(window);
  // The selection frame shows while the window has focus.
  window->setFocus();
  // Inside the last region is inside the map, not only its start.
  if (address < window->GetLowestStart() || address >= window->GetHighestEnd()) {
    SetCommandStatusText(kViewMemoryMap, "not contained in memory map");
  } else {
    // The view leaves room around the object in proportion to its size. An object of 0x100 bytes
    // at 0x20001000 gives a span of 0x400, so the view starts at 0x20000C00 and 0x800 is passed
    // with it.
    const U64 span = 4ull * size;
    // Close to address 0 the unsigned subtraction would wrap to a huge start, so the view begins
    // at 0 there.
    if (address < span)
      window->ScaleToFit(0, address + 2 * span);
    else
      window->ScaleToFit(address - span, 2 * span);
    // The finest list that has regions: symbols, else sections, else segments.
    for (REGION_TYPES type : {REGION_TYPE_SYMBOL, REGION_TYPE_SECTION, REGION_TYPE_SEGMENT}) {
      if (MemMap_GetRegionCount(type) == 0)
        continue;
      // The first list that is not empty ends the search, whether or not one of its regions holds
      // the address.
      window->SelectRegion(type, address);
      break;
    }
  }
  SetCommandArgs(kViewMemoryMap, text);
}

void CMainWindow::OnActionViewMemoryTriggered()
{
  const QStringList args = GetCommandArgs(kViewMemory);
  // Unlike View Data, the text is read as an address, so a pointer is not followed here.
  const LocationMatch match = ReadLocation(args.value(0), LocationOrder::AddressText);
  if (!match.Found()) {
    SetCommandStatusText(kViewMemory, "invalid parameter", args.value(0));
    return;
  }
  const U64 address = match.address;
  U64 size = 0;
  // A size that is missing, unreadable or 0 moves the window without setting a selection.
  const bool withSize = ReadAddressText(args.value(1), &size) && size != 0;
  // With no current memory window nothing is shown, yet the arguments are still set below.
  if (CMemoryWindow* window = CurrentMemoryWindow()) {
    ShowWindow(window);
    window->setFocus();
    window->ShowAddress(static_cast<U32>(address), true, false);
    if (withSize)
      window->SetSelection(address, size);
  }
  SetCommandArgs(kViewMemory, args.value(0));
}

// Shows the register in the first window that has a row for it. The index is turned into a name,
// the name into a model index and that into the window's own row, since each window has its own
// model. If none has it, nothing happens and no status is set.
void CMainWindow::OnActionViewRegisterTriggered(int index)
{
  for (CRegisterWindow* window : GetRegisterWindows()) {
    const QString name = window->GetRegNames(index, true).value(0);
    const QModelIndex row = window->MapFromSource(window->GetModelIndex(name, Qt::CaseSensitive));
    if (name.isEmpty() || !row.isValid())
      continue;
    ShowWindow(window);
    window->setFocus();
    window->ScrollTo(row, QAbstractItemView::EnsureVisible);
    window->SetCurrentIndex(row);
    return;
  }
}

// ---- Code ----

void CMainWindow::OnActionViewSourceTriggered()
{
  // Any other count is "no source info" below.
  const QString text = GetCommandArg(kViewSource).trimmed();
  // Only the location of the match is used here. Text that matches nothing must leave it unusable
  // for the test below to catch it.
  const CSrcLoc loc = ReadLocation(text, LocationOrder::SourceLine).location;
  if (!loc.IsUsable()) {
    SetCommandStatusText(kViewSource, "no source info");
    return;
  }
  activateWindow();
  // The source window may not exist, in which case the command still ends normally.
  if (m_sourceWindow)
    m_sourceWindow->SelectLocation(loc, true);
  SetCommandArgs(kViewSource, text);
}

void CMainWindow::OnActionViewDisassemblyTriggered()
{
  if (!CheckCommandArgCount(kViewDisassembly, -1))
    return;
  const QString text = GetCommandArgs(kViewDisassembly).value(0).trimmed();
  U64 address = 0;
  if (!ResolveCodeAddress(text, &address)) {
    SetCommandStatusText(kViewDisassembly, "invalid parameter", text);
    return;
  }
  activateWindow();
  CDisassemblyWindow* window = CDisassemblyWindow::Instance(this);
  ShowWindow(window);
  // The shown address belongs to the class, not to one window, and is set before the window moves,
  // in the same order as in View PC.
  CDisassemblyWindow::SetShownAddress(address);
  window->ShowAddr(address, true, true, true);
  SetCommandArgs(kViewDisassembly, text);
}

void CMainWindow::OnActionViewCallGraphTriggered()
{
  if (!CheckCommandArgCount(kViewCalLGraph, -1))
    return;
  const QString text = GetCommandArgs(kViewCalLGraph).value(0).trimmed();
  // Only the symbol handle counts, and 0 means the text names no function. Text that gives a mere
  // address is therefore refused.
  const ELF_SYM_HANDLE function = ReadLocation(text, LocationOrder::Function).symbol;
  if (!function) {
    SetCommandStatusText(kViewCalLGraph, "invalid parameter", text);
    return;
  }
  activateWindow();
  CCallGraphWindow* window = CCallGraphWindow::Instance(this);
  ShowWindow(window);
  // The graph is asked for by function name, not by handle.
  window->UpdateAsync(ElfApi::GetSymName(function, 2));
  SetCommandArgs(kViewCalLGraph, text);
}

void CMainWindow::OnActionViewInstrTraceTriggered()
{
  if (!CheckCommandArgCount(kViewInstrTrace, -1))
    return;
  const QString text = GetCommandArgs(kViewInstrTrace).value(0).trimmed();
  bool ok = false;
  // Base 0 takes decimal, 0x and leading-zero octal numbers, and a minus sign is accepted.
  const I64 position = text.toLongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kViewInstrTrace, "not a number", text);
    return;
  }
  ShowWindow(CInstrTraceWindow::Instance(this));
  // The window is fetched before the signal goes out, so it exists by the time the position is
  // announced. The position itself is not checked against the trace.
  emit BacktraceSelected(position);
}

void CMainWindow::OnActionViewLineTriggered()
{
  if (!CheckCommandArgCount(kViewLine, -1))
    return;
  const QString text = GetCommandArgs(kViewLine).value(0).trimmed();
  bool ok = false;
  // Parsed as unsigned, so "-1" is refused as not a number instead of being moved into range.
  U32 line = text.toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kViewLine, "not a number", text);
    return;
  }
  if (!m_sourceWindow)
    return;
  const CSrcFile file = m_sourceWindow->GetActiveFile();
  const U32 count = file.GetDocLineCount();
  if (line == 0)
    line = 1;
  else if (count > 0 && line >= count)
    line = count - 1;
  activateWindow();
  m_sourceWindow->setFocus();
  m_sourceWindow->SelectLocation(CSrcLoc(file.fileNo, line, 0), true);
}

void CMainWindow::OnActionViewPCTriggered()
{
  activateWindow();
  CDisassemblyWindow* window = CDisassemblyWindow::Instance(this);
  ShowWindow(window);
  // Without rows there is nothing to select, so neither the shown address nor the selection
  // changes.
  if (window->IsEmpty())
    return;
  // Read once, so every step below works on the same address even if the target moves on
  // meanwhile.
  const U64 pc = CDevice::Instance()->ExecState.PC.load();
  CDisassemblyWindow::SetShownAddress(pc);
  // Rows are looked up by 32-bit address. A wider value would be cut down and could match a wrong
  // row, as 0x108000000 would match 0x08000000, so it counts as not found.
  const int row = pc > 0xFFFFFFFFull ? -1 : window->Rows().FindRowOfAddr(static_cast<U32>(pc));
  if (row >= 0) {
    window->EnsureRowVisible(row);
    window->SelectAddr(row, true, false);
  } else {
    // The address has no row yet, so it is noted as pending before the window scrolls towards it.
    window->Rows().PendingAddr = pc;
    window->ScrollToAddr(pc);
  }
  if (window->HasFocus()) {
    // The editor inside the window takes the focus if there is one, so that keys reach the text.
    if (QWidget* view = window->GetEditor())
      view->setFocus();
    else
      window->setFocus();
    window->Repaint();
  }
  // Sent on the window's behalf for both cases above, so listeners follow the program counter even
  // when it has no row.
  emit window->InstSelected(static_cast<I64>(pc));
}

// The source window's Go To PC: the line of the program counter.
void CMainWindow::OnActionViewPCLineTriggered()
{
  activateWindow();
  if (m_sourceWindow)
    m_sourceWindow->SelectPcLine();
}

// The next or previous match of the last Find All, shown in the source window.
void CMainWindow::OnActionViewNextResultTriggered()
{
  // The sign of the step picks the direction and also the wording of the failure text.
  ShowAdjacentFindResult(kViewNextResult, 1);
}

void CMainWindow::OnActionViewPrevResultTriggered()
{
  ShowAdjacentFindResult(kViewPrevResult, -1);
}
