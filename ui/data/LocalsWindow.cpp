/*
 * Shows the locals of one call frame, followed in auto mode by the globals its function mentions.
 * UpdateData and OnCallFrameEvaluated lead to ShowFrame, which compares the frame's function and
 * visible locals with the m_Shown fields, then either rebuilds through BuildList or lets the base
 * class refresh the rows. BuildList records those fields for the next comparison. LocalsInScope
 * serves both the comparison and the list, so they apply the same filter. A rebuild empties the
 * model, so callers put BackupState before it and RestoreState after it.
 */
#include "ui/data/LocalsWindow.h"

#include "commands/CommandIds.h"
#include "core/PrefValues.h"
#include "device/CoreRegSets.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QAction>
#include <QTimer>

#include <memory>
#include <vector>

CLocalsWindow* CLocalsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CLocalsWindow>(parent, [](QWidget* p) { return new CLocalsWindow(p); });
}

bool CLocalsWindow::Exists()
{
  return CWindowRegistry::Exists<CLocalsWindow>();
}

CLocalsWindow::CLocalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Local Data"))
{
  m_HasLocalSymbols = true;
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  addAction(actionSymAutoMode);
  if (m_View)
    m_View->setDragDropMode(QAbstractItemView::DragOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // While the base constructor runs, a virtual call cannot reach this class's override, so the
  // connections are made from here.
  InitConnections();
}

CLocalsWindow::~CLocalsWindow()
{
  CWindowRegistry::Leave(this);
}

void CLocalsWindow::InitConnections()
{
  // The unique connection lets this method run again without the slot being called twice for one
  // click.
  CSymbolsWindow::InitConnections();
  if (actionSymAutoMode)
    connect(actionSymAutoMode, &QAction::triggered, this, &CLocalsWindow::OnActionAutoModeTriggered,
            Qt::UniqueConnection);
}

void CLocalsWindow::Clear()
{
  // With these fields reset, the next ShowFrame rebuilds for a frame that has a function or a
  // visible local, instead of refreshing rows that are gone.
  m_ShownFrame = 0;
  m_ShownFunction = 0;
  m_ShownLocals.clear();
  CSymbolsWindow::Clear();
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No local data");
  return CSymbolsWindow::GetEmptyWindowText(state);
}

void CLocalsWindow::UpdateData()
{
  if (!IsEnabled())
    return;
  // A negative selection falls back to frame 0, since ShowFrame ignores negative indexes.
  ShowFrame(std::max(CCallStack::Instance()->GetSelectedFrame(), 0));
}

void CLocalsWindow::ShowFrame(int index)
{
  if (!IsEnabled() || index < 0)
    return;
  const CCallFrame& frame = CCallStack::Instance()->GetFrame(index, 0);
  // A step into or out of a block of the same function changes which locals exist.
  if (frame.Func != m_ShownFunction || LocalsInScope(index).handles != m_ShownLocals) {
    BackupState(0);
    BuildList(index, m_AutoMode);
    RestoreState(0, DNR_COLUMN_WIDTHS);
  } else {
    CSymbolsWindow::UpdateData();
  }
  UpdateTitle();
}

CLocalsWindow::ScopeLocals CLocalsWindow::LocalsInScope(int index) const
{
  const CCallFrame frame = CCallStack::Instance()->GetFrame(index, 0);
  const U64 pc = GetFramePC(frame);
  ScopeLocals scope;
  ELF_SYM_LIST entries;
  {
    // GetScopeLocals depends on the address set just before it, so one lock has to span both
    // calls.
    SymbolStoreLocker lock;
    ElfApi::SetScopeAddr(U32(pc));
    entries = ElfApi::GetScopeLocals(true);
    scope.objectPointer = frame.Func ? ElfApi::GetThisSym(frame.Func) : 0;
  }
  scope.entryCount = entries.size();
  // A caller is inside its call, just before the return address.
  const U32 scopePc = index > 0 && pc > 0 ? U32(pc - 1) : U32(pc);
  for (int i = 0; i < entries.size(); ++i) {
    const ELF_SYM_HANDLE handle = entries.at(i);
    // Locals of blocks the frame is not in would show another block's value.
    if (!handle || handle == scope.objectPointer || !ElfApi::IsLocalInScopeAt(handle, scopePc))
      continue;
    // The two lists run in parallel. If the scope holds a, b and c and b is not visible, handles
    // holds a and c, and rows holds 0 and 2.
    scope.handles.append(handle);
    scope.rows.append(i);
  }
  return scope;
}

void CLocalsWindow::BuildList(int index, bool autoMode)
{
  const CCallFrame frame = CCallStack::Instance()->GetFrame(index, 0);
  m_ShownFrame = index;
  m_ShownFunction = frame.Func;
  const U64 pc = GetFramePC(frame);
  // Both numbers are checked for sign and upper bound before they select a register set; for a
  // frame outside the ranges none is allocated.
  if (frame.Context >= 0 && U32(frame.Context) < Core::kRegSetContexts && frame.Index >= 0 &&
      U32(frame.Index) < Core::GetRegSetFrameCount())
    Core::AllocRegSet(Core::GetRegSet(U32(frame.Context), U32(frame.Index)));

  GetSymbolsModel()->Clear();
  // The base version is called on purpose: this class's own Clear would reset the frame and
  // function recorded above.
  CSymbolsWindow::Clear();
  InvalidateValues();

  std::vector<std::unique_ptr<CSymbol>> made;
  const ScopeLocals scope = LocalsInScope(index);
  const ELF_SYM_HANDLE objectPointer = scope.objectPointer;
  m_ShownLocals = scope.handles;
  // A local named "this" is held back here until the others are in. It is used if it has a name or
  // type and a data location; otherwise the store's object pointer takes its place, numbered just
  // past the scope's entries, such as 5 after 0 to 4.
  std::unique_ptr<CSymbol> thisSymbol;
  for (int i = 0; i < scope.handles.size(); ++i) {
    auto symbol = std::make_unique<CSymbol>(scope.handles.at(i), pc, U32(scope.rows.at(i)));
    if (symbol->GetName() == QLatin1String("this"))
      thisSymbol = std::move(symbol);
    else
      made.push_back(std::move(symbol));
  }
  // "this" is always the last local row.
  if (thisSymbol && !(thisSymbol->GetName().isEmpty() && thisSymbol->GetTypeName().isEmpty()) &&
      thisSymbol->GetDataLoc().count > 0)
    made.push_back(std::move(thisSymbol));
  else if (objectPointer)
    made.push_back(std::make_unique<CSymbol>(objectPointer, pc, U32(scope.entryCount)));

  // The globals are numbered from 0 again, by their place in the function's own result rather than
  // in the store.
  if (autoMode && frame.Func) {
    const ELF_SYM_LIST globals = CGlobalsWindow::Instance()->GetGlobalVars(frame.Func);
    for (int i = 0; i < globals.size(); ++i)
      made.push_back(std::make_unique<CSymbol>(globals.at(i), pc, U32(i)));
  }
  QSymbolList list;
  // The order of made is the order handed over: locals, "this", globals. As made owns the symbols,
  // it must outlive AddSymbols.
  for (const auto& symbol : made)
    list.append(symbol.get());
  AddSymbols(list);
  UpdateTitle();
}

void CLocalsWindow::UpdateTitle()
{
  const CDevice* device = CDevice::Instance();
  if (device->Connected && device->Halted) {
    const QString frameText = GetSelectedFrameText();
    SetWindowTitle(frameText.isEmpty() ? QStringLiteral("Local Data")
                                       : QStringLiteral("Local Data @ ") + frameText);
  } else {
    SetWindowTitle(GetName());
  }
}

void CLocalsWindow::OnCallFrameEvaluated(int index)
{
  Invalidate();
  ShowFrame(index);
}

void CLocalsWindow::OnCallStackUnwinded()
{
  // Starting a running QTimer restarts its interval, so unwinds less than 10 ms apart keep pushing
  // the update back instead of each causing one.
  if (m_UpdateTimer) {
    m_UpdateTimer->setInterval(10);
    m_UpdateTimer->start();
  }
}

void CLocalsWindow::OnActionAutoModeTriggered()
{
  const bool on = actionSymAutoMode->isChecked();
  if (on == m_AutoMode)
    return;
  m_AutoMode = on;
  BackupState(0);
  // Calls BuildList directly because ShowFrame would see the same function and locals and refresh
  // the values without adding or removing the globals.
  BuildList(m_ShownFrame, m_AutoMode);
  RestoreState(0, DNR_COLUMN_WIDTHS);
}

void CLocalsWindow::OnContextMenuRequested(QPoint pos)
{
  auto* menu = new CPopupMenu(this);
  AddSymbolActions(menu, {kViewSource, kViewData});
  if (!menu->isEmpty())
    menu->addSeparator();
  AddFormatMenus(pos, menu);
  if (!menu->isEmpty())
    menu->addSeparator();
  AddExpandCollapseActions(menu);
  if (!menu->isEmpty())
    menu->addSeparator();
  menu->addAction(actionSymAutoMode);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar)
    menu->addAction(actionToggleFilterBar);
  ShowSymbolsMenu(pos, menu);
}
