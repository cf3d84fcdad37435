// Selections in any debug window become the pending arguments of the
// navigation commands, so that context menus and tool bars run them on what
// the user picked; the action states follow at once (a command without a
// usable argument is hidden or disabled). The selected backtrace entry is
// kept program-wide.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/ui/BacktracePosition.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "values/Symbol.h"

namespace {

// Functions and inline expansions (DWARF's subprogram and inlined subroutine).
const int kCodeSymTags[] = {46, 29};

QString HexText(U64 value)
{
  return FormatHex(value, 0, true, false);
}

void ClearCommands(std::initializer_list<int> commands)
{
  for (int n : commands)
    ClearCommandData(n);
}

}  // namespace

void CMainWindow::OnSrcLocSelected(CSrcLoc location, int mode)
{
  ClearCommandData(kViewSource);
  if (mode == 0)
    ClearCommandData(kViewDisassembly);
  ClearCommandData(kViewCalLGraph);
  if (location.IsUsable()) {
    const QString text = CSrcLoc::GetDisplayText(location);
    SetCommandArgs(kViewSource, text);
    bool hasCode = false;
    {
      SymbolStoreLocker lock;
      hasCode = ElfApi::IsCodeLine(location);
    }
    if (hasCode && mode == 0)
      SetCommandArgs(kViewDisassembly, text);
    const ELF_SYM_LIST funcs =
      ElfApi::FilterSymsByTag(ElfApi::GetSymsAtSrcLoc(location), 2, kCodeSymTags);
    if (!funcs.isEmpty())
      SetCommandArgs(kViewCalLGraph, ElfApi::GetSymName(funcs.first(), 2));
  }
  UpdateActions();
}

void CMainWindow::OnSymbolSelected(U64 symId)
{
  ClearCommands({kViewData, kViewMemoryMap, kViewSource, kViewDisassembly});
  QString expression;
  QString addressText;
  QString sizeText;
  if (CSymbol* symbol = FindSymbol(symId)) {
    expression = symbol->GetExpression();
    bool valid = false;
    const U64 address = symbol->GetAddress(&valid);
    // A value without an address (in a register) is reached by its expression.
    addressText = address == ~U64(0) ? expression : HexText(address);
    const U32 size = symbol->GetSize();
    if (size != 0)
      sizeText = HexText(size);
  } else {
    const ELF_SYM_LIST syms = ElfApi::FindSymsAtAddr(static_cast<U32>(symId), true, false, true);
    if (syms.isEmpty()) {
      UpdateActions();
      return;
    }
    expression = ElfApi::GetSymName(syms.first(), 2);
  }
  SetCommandArgs(kViewData, addressText, sizeText);
  SetCommandArgs(kViewMemoryMap, addressText, sizeText);
  SetCommandArgs(kWatchAdd, expression);
  SetCommandArgs(kDataGraphAdd, expression);
  SetCommandArgs(kViewSource, expression);
  UpdateActions();
}

void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE func)
{
  ClearCommands({kViewSource, kViewDisassembly, kViewCalLGraph, kViewMemoryMap});
  const QString name = ElfApi::GetSymName(func, 2);
  const CSrcLoc location = ElfApi::GetSymSrcLoc(func);
  const I64 address = ElfApi::GetSymAddr(func);
  if (location.IsUsable())
    SetCommandArgs(kViewSource, CSrcLoc::ToString(location));
  if (address >= 0)
    SetCommandArgs(kViewDisassembly, HexText(static_cast<U64>(address)));
  if (!name.isEmpty()) {
    SetCommandArgs(kViewCalLGraph, name);
    SetCommandArgs(kViewMemoryMap, name);
  }
  UpdateActions();
}

void CMainWindow::OnInstSelected(I64 addr)
{
  ClearCommands({kViewDisassembly, kViewSource, kViewData, kViewMemoryMap, kViewCalLGraph});
  if (addr < 0) {
    UpdateActions();
    return;
  }
  const U32 address = static_cast<U32>(addr);
  const QString text = HexText(static_cast<U64>(addr));
  SetCommandArgs(kViewDisassembly, text);
  if (ElfApi::HasSrcLoc(address))
    SetCommandArgs(kViewSource, text);
  if (ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(address, false))
    SetCommandArgs(kViewCalLGraph, ElfApi::GetSymName(func, 2));
  const QString pcSize = QString::number(Core::GetStaticInfo().pcSize);
  SetCommandArgs(kViewData, text, pcSize);
  SetCommandArgs(kViewMemoryMap, text, pcSize);
  UpdateActions();
}

void CMainWindow::OnBacktraceSelected(I64 index)
{
  if (index == GetBacktraceIndex())
    return;
  // Index 0 is the instruction the target halted at.
  CDevice* device = CDevice::Instance();
  SetBacktraceIndex(index, device->Connected ? U64(device->ExecState.PC.load()) : ~0ull);
  emit BacktraceSelectionChanged(index);
}

void CMainWindow::OnBacktraceSelectionChanged(I64 index)
{
  SetBacktraceSelected(index >= 0);
}

void CMainWindow::OnBacktraceModeChanged(bool)
{
  for (CWindow* window : m_windows)
    window->Repaint();
}

// The periodic-update timer's look at the backtrace-mode flag.
void CMainWindow::CheckBacktraceMode()
{
  const bool selected = IsBacktraceSelected();
  if (selected == m_backtraceModeSeen)
    return;
  m_backtraceModeSeen = selected;
  OnBacktraceModeChanged(selected);
}
