// The breakpoint window's current records follow what any window selected
// last; a click on one of its own rows announces the row's place to the
// others. The actions of every menu act on these records.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

namespace {

// A function-local static is built on first use and shared by every window object. Returning a
// reference lets OnSrcLocSelected assign through the call.
CSrcLoc& LastRequestedLocation()
{
  static CSrcLoc location;
  return location;
}

// A data breakpoint offered for an address that has none yet.
DataBreakpointRecord NewDataBreakpointAt(U64 address)
{
  // The record holds a 32-bit address, so higher bits are cut off. OnInstSelected lets nothing
  // above 0xFFFFFFFF reach this point.
  DataBreakpointRecord record;
  record.Addr = static_cast<U32>(address);
  record.AddrMask = 0;
  record.MatchValue = 0;
  record.ValueMask = ~0ull;
  record.Error = 0;
  record.InUse = 1;
  record.State = BP_STATE_OFF;
  record.AccessType = AT_WRITE_ONLY;
  record.AccessSize = AW_ANY;
  return record;
}

// SelectSrcLoc passes ~0ull here when the line has no address, so the offered record need not name
// a real place. fromSource tells which kind of selection it came from.
TracepointRecord NewTracepointAt(U64 address, bool fromSource)
{
  TracepointRecord record;
  record.Addr = address;
  record.Operation = TP_OP_START;
  record.State = BP_STATE_OFF;
  record.FromSource = fromSource ? 1 : 0;
  return record;
}

bool IsCodeLine(const CSrcLoc& location)
{
  // The locker lives until the result has been computed, so the whole lookup runs under the symbol
  // store's lock.
  SymbolStoreLocker lock;
  return ElfApi::LineHasCode(location);
}

}  // namespace

CSrcLoc CBreakpointWindow::GetLastRequestedLocation()
{
  return LastRequestedLocation();
}

// ---- Selections of other windows ----

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc location, int)
{
  LastRequestedLocation() = location;
  CSrcLoc target = location;
  if (location.IsUsable() && !IsCodeLine(location)) {
    // Lines of an unsaved document may no longer match those the program was built from, so such a
    // line is not moved.
    const bool modified = List()->IsDocumentUnsaved(CSrcLoc::GetFilePath(location));
    const CSrcLoc next = GetNextCodeLoc(location);
    if (!modified && next.IsUsable())
      target = next;
  }
  m_selectedLoc = target.IsUsable() ? target : CSrcLoc();
  // Line and address exclude each other: setting one empties the other, so a reader can tell which
  // was announced last.
  m_selectedAddr = -1;
  SelectSrcLoc(target);
  m_shortTexts = sender() == this;
  UpdateActionTexts();
  UpdateActions();
}

void CBreakpointWindow::OnInstSelected(I64 addr)
{
  // Only 0 to 0xFFFFFFFF counts as an address; 0x100000000, for example, becomes -1. In that case
  // the current records stay as they were, but the selected line is still dropped.
  m_selectedAddr = addr >= 0 && addr <= 0xFFFFFFFFll ? addr : -1;
  m_selectedLoc = CSrcLoc();
  if (m_selectedAddr >= 0)
    SelectAddress(U64(m_selectedAddr));
  m_shortTexts = sender() == this;
  UpdateActionTexts();
  UpdateActions();
}

void CBreakpointWindow::OnSymbolSelected(U64 symId)
{
  QString text = m_hooks.findSymbolExpression ? m_hooks.findSymbolExpression(symId) : QString();
  // Without an expression from the hook, an id that fits in 32 bits is looked up as an address,
  // and the first symbol found there gives the text. If nothing is found, the current records and
  // action texts stay untouched.
  if (text.isEmpty() && symId <= 0xFFFFFFFFull) {
    const ELF_SYM_LIST symbols = ElfApi::FindSymsAtAddr(static_cast<U32>(symId), true, false, true);
    if (symbols.isEmpty())
      return;
    text = ElfApi::GetSymName(symbols.first(), 2);
  }
  if (text.isEmpty())
    return;
  SelectDataLocation(text);
  m_shortTexts = sender() == this;
  UpdateActionTexts();
  UpdateActions();
}

void CBreakpointWindow::SelectSrcLoc(const CSrcLoc& location)
{
  // A source line names no data breakpoint, so the old one is dropped and the data actions cannot
  // act on a stale record.
  m_currentWP = DataBreakpointRecord();
  const I64 first = location.IsUsable() ? ElfApi::GetAddrOfSrcLoc(location) : -1;
  // ~0ull stands for "no address", the same value RefreshSelection tests for.
  const U64 address = first >= 0 ? U64(first) : ~0ull;
  m_currentTP = GetTracepoint(address);
  // Where nothing is held, a new record that is switched off takes its place, so the actions have
  // something to set.
  if (!m_currentTP.Exists())
    m_currentTP = NewTracepointAt(address, true);
  m_currentBP = GetBreakpoint(location);
  if (!m_currentBP.NamesBreakpoint())
    m_currentBP = BreakpointRecord(location);
}

void CBreakpointWindow::SelectAddress(U64 address)
{
  // Several data breakpoints can share an address; the first one becomes current.
  const QList<DataBreakpointRecord> at = GetDataBreakpointsAt(address);
  m_currentWP = !at.isEmpty() && at.first().Exists() ? at.first() : NewDataBreakpointAt(address);
  m_currentTP = GetTracepoint(address);
  if (!m_currentTP.Exists())
    m_currentTP = NewTracepointAt(address, false);
  m_currentBP = GetBreakpoint(address);
  if (!m_currentBP.NamesBreakpoint())
    m_currentBP = BreakpointRecord(static_cast<U32>(address), BP_STATE_OFF, BP_TYPE_ANY);
}

void CBreakpointWindow::SelectDataLocation(const QString& text)
{
  // A variable names only a data breakpoint, so the code breakpoint and tracepoint records are
  // emptied.
  m_currentBP = BreakpointRecord();
  m_currentTP = TracepointRecord();
  const QList<DataBreakpointRecord> named = List()->GetDataBreakpoints(QStringList{text});
  if (!named.isEmpty() && named.first().Exists())
    m_currentWP = named.first();
  else
    m_currentWP = DataBreakpointRecord::FromSymbol(text, BP_STATE_OFF, AT_WRITE_ONLY, AW_ANY, 0, ~0ull);
}

// ---- Announcements ----

void CBreakpointWindow::EmitInstSelected(I64 address)
{
  // Announces only while the window has focus, so a change of records that the user did not make
  // here does not move the other windows.
  if (HasFocus())
    emit InstSelected(address);
}

void CBreakpointWindow::EmitSrcLocSelected(const CSrcLoc& location)
{
  if (HasFocus())
    emit SrcLocSelected(location, 0);
}

// ---- Own rows ----

int CBreakpointWindow::RecordOfRow(const QModelIndex& index, BreakpointRecord* bp, DataBreakpointRecord* wp,
                                   TracepointRecord* tp) const
{
  if (!m_model)
    return 0;
  // The index belongs to the view's model, while the record queries need the matching index of
  // m_model.
  const QModelIndex source = MapToSource(index);
  *bp = m_model->GetBreakpoint(source);
  // The kinds are tried in a fixed order and the first that exists wins. Only the output that
  // belongs to the returned number is meant to be read.
  if (bp->NamesBreakpoint())
    return 1;
  *wp = m_model->GetDataBreakpoint(source);
  if (wp->Exists())
    return 2;
  *tp = m_model->GetTracepoint(source);
  if (tp->Exists())
    return 3;
  return 0;
}

void CBreakpointWindow::OnItemClicked(const QModelIndex& index)
{
  if (!m_model || !HasFocus())
    return;
  BreakpointRecord bp;
  DataBreakpointRecord wp;
  TracepointRecord tp;
  switch (RecordOfRow(index, &bp, &wp, &tp)) {
  case 1:
    OnItemClickedBP(bp);
    break;
  case 2:
    OnItemClickedWP(wp);
    break;
  case 3:
    OnItemClickedTP(tp);
    break;
  default:
    break;
  }
}

void CBreakpointWindow::OnItemClickedBP(const BreakpointRecord& record)
{
  // The address goes out first and the line last, because the selection slots keep only the latest
  // announcement. For a source breakpoint the line therefore stays selected; for an address
  // breakpoint below, the order is reversed.
  if (record.IsSourceBreakpoint()) {
    if (IsCodeLine(record.location)) {
      const I64 first = ElfApi::GetAddrOfSrcLoc(record.location);
      if (first >= 0)
        EmitInstSelected(first);
    }
    EmitSrcLocSelected(record.location);
  } else if (record.address <= 0xFFFFFFFFull) {
    const U32 address = static_cast<U32>(record.address);
    if (ElfApi::HasSrcLoc(address))
      EmitSrcLocSelected(ElfApi::GetSrcLoc(address));
    EmitInstSelected(address);
  }
  // Set after the announcements, since these may come back to this window's own slots, which
  // choose records themselves. The clicked record has to win.
  m_currentWP = DataBreakpointRecord();
  m_currentTP = TracepointRecord();
  m_currentBP = record;
  UpdateActions();
}

void CBreakpointWindow::OnItemClickedWP(const DataBreakpointRecord& record)
{
  if (record.Exists()) {
    EmitInstSelected(static_cast<I64>(record.Addr));
    // A data breakpoint on a plain address may have no symbol text; then only the address is
    // announced.
    const QString symbol = record.GetSymbolText();
    if (!symbol.isEmpty())
      EmitSrcLocSelected(CSrcLoc::FromText(symbol, true));
    m_currentBP = BreakpointRecord();
    m_currentTP = TracepointRecord();
    m_currentWP = record;
  }
  UpdateActions();
}

void CBreakpointWindow::OnItemClickedTP(const TracepointRecord& record)
{
  if (record.Exists()) {
    // The range test comes before the cast, because a cut-off address would find the line of some
    // other place.
    const CSrcLoc location = record.Addr <= 0xFFFFFFFFull ? ElfApi::GetSrcLoc(static_cast<U32>(record.Addr)) : CSrcLoc();
    if (location.IsUsable())
      EmitSrcLocSelected(location);
    EmitInstSelected(static_cast<I64>(record.Addr));
    m_currentWP = DataBreakpointRecord();
    m_currentBP = BreakpointRecord();
    m_currentTP = record;
  }
  UpdateActions();
}

void CBreakpointWindow::OnItemDoubleClicked(const QModelIndex& index)
{
  if (!m_model || !HasFocus())
    return;
  BreakpointRecord bp;
  DataBreakpointRecord wp;
  TracepointRecord tp;
  const int kind = RecordOfRow(index, &bp, &wp, &tp);
  // The enable box of a row only toggles.
  const bool onCheckBox = index.data(Qt::CheckStateRole).isValid();
  switch (kind) {
  case 1:
    if (!onCheckBox)
      PerformCommand(bp.IsSourceBreakpoint() ? kViewSource : kViewDisassembly);
    break;
  case 2:
    PerformCommand(kViewSource);
    break;
  case 3:
    if (!onCheckBox) {
      // Decides the view by whether the tracepoint's address maps to a source line; without one
      // the disassembly is opened.
      const bool hasSource = tp.Addr <= 0xFFFFFFFFull && ElfApi::GetSrcLoc(static_cast<U32>(tp.Addr)).IsUsable();
      PerformCommand(hasSource ? kViewSource : kViewDisassembly);
    }
    break;
  default:
    break;
  }
}

void CBreakpointWindow::OnFocusChanged(bool hasFocus)
{
  // Taking focus counts as a click on the current row, so the actions return to that row after
  // another window's selection had replaced the records. OnItemClicked tests the focus itself and
  // does nothing without it.
  if (hasFocus && GetView() && GetView()->currentIndex().isValid())
    OnItemClicked(GetView()->currentIndex());
  CModelViewWindow::OnFocusChanged(hasFocus);
}
