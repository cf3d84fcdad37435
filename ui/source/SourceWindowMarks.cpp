// The marks of the source window: the program counter's and the callers'
// lines highlighted in the editor, and per visible row of the side bar a
// breakpoint or tracepoint icon and a program-counter, call-site or trace
// icon. Only visible rows are looked at; each caches its addresses, so that
// scrolling back asks the symbol store nothing.
#include "ui/source/SourceWindow.h"

#include "core/ui/Colors.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "values/BreakpointList.h"
#include "values/CallStack.h"

#include <QScrollBar>

namespace {

// Works out what marks each visible row deserves and hands them to the editor and the side bar.
// UpdateSidebarIcons asks ComputeRowMarks for the facts about a row, then the two icon helpers
// choose one icon per column from them. A row is either a source line or one instruction of an
// expanded line, and the rules differ so that the PC shows on one of the two. Rows are counted
// from the top of the view, so scrolling calls for new addresses and icons. The PC's and callers'
// highlights are set separately and depend on a connected, halted target.
constexpr U64 kNoAddr = 0xFFFFFFFF;

bool IsHaltedOnTarget()
{
  // Whether a device exists is asked first, so that the instance is not used without one.
  return CDevice::Exists() && CDevice::Instance()->Connected && CDevice::Instance()->Halted;
}

// Mixed counts as on where a row stands for a whole line.
int LineState(int state)
{
  return state == BP_STATE_MIXED ? BP_STATE_ON : state;
}

// The order of the tests is the priority: a row with both an enabled breakpoint and an enabled
// tracepoint shows the breakpoint. The grey dot, for code without either, is left out in a
// modified document.
U32 BreakpointIcon(const CSourceWindow::RowMarks& m, bool modified)
{
  if (m.breakpointState == BP_STATE_ON)
    return m.largeBreakpoint ? SIDE_BAR_MARKER_BREAKPOINT : SIDE_BAR_MARKER_BREAKPOINT_SMALL;
  if (m.breakpointState == BP_STATE_DISABLED)
    return m.largeBreakpoint ? SIDE_BAR_MARKER_BREAKPOINT_DISABLED : SIDE_BAR_MARKER_BREAKPOINT_CLEAR;
  if (m.breakpointInLine)
    return SIDE_BAR_MARKER_BREAKPOINT;
  if (m.tracepointState == BP_STATE_ON)
    return m.largeTracepoint ? SIDE_BAR_MARKER_TRACEPOINT : SIDE_BAR_MARKER_TRACEPOINT_SMALL;
  if (m.tracepointState == BP_STATE_DISABLED)
    return m.largeTracepoint ? SIDE_BAR_MARKER_TRACEPOINT_DISABLED : SIDE_BAR_MARKER_TRACEPOINT_SMALL_DISABLED;
  if (m.tracepointOnLine)
    return SIDE_BAR_MARKER_TRACEPOINT;
  return modified ? SIDE_BAR_MARKER_NONE : SIDE_BAR_MARKER_GREY_DOT;
}

// The PC hides a call site, and both hide the trace icon. The first two need a halted target,
// while the trace icon shows when it runs too.
U32 PositionIcon(const CSourceWindow::RowMarks& m, bool halted)
{
  if (halted && m.pcHere)
    return SIDE_BAR_MARKER_PC;
  if (halted && m.callSite)
    return SIDE_BAR_MARKER_CALL_SITE;
  // A large tracepoint already has its icon in the first column, so only the small ones say here
  // whether they start or stop the trace.
  if (m.tracepointState != BP_STATE_OFF && !m.largeTracepoint)
    return m.traceStart ? SIDE_BAR_MARKER_TRACE_START : SIDE_BAR_MARKER_TRACE_STOP;
  return SIDE_BAR_MARKER_NONE;
}

}  // namespace

void CSourceWindow::SetBreakpointList(BreakpointList* list)
{
  // Cuts the old list off first, or its changes would go on refreshing this window. A null list is
  // allowed; the rows then show no breakpoints or tracepoints.
  if (m_breakpoints)
    disconnect(m_breakpoints, nullptr, this, nullptr);
  m_breakpoints = list;
  // The marks follow the list's refresh, whichever hears an event first.
  if (list)
    connect(list, &BreakpointList::Changed, this, &CSourceWindow::UpdateSidebar);
  UpdateSidebarIcons();
}

void CSourceWindow::UpdateSidebarRowAddrs()
{
  QList<int> rows;
  QList<U32> starts, ends;
  if (IsShowingDocument()) {
    const int visible = GetVisibleRowCount();
    const int top = m_vScrollBar->value();
    for (int i = 0; i < visible && top + i < m_editor->GetLineCount(); ++i) {
      const DOC_LINE& line = m_editor->GetLine(top + i);
      if (!line.isSource) {
        // An instruction row stands for one address, so its range starts and ends there. Rows
        // without an address are passed over.
        if (line.addr < kNoAddr) {
          rows.append(i);
          starts.append(static_cast<U32>(line.addr));
          ends.append(static_cast<U32>(line.addr));
        }
        continue;
      }
      const RowAddrs addrs = GetRowAddrs(top + i);
      if (addrs.start == 0xFFFFFFFF)
        continue;
      rows.append(i);
      starts.append(addrs.start);
      ends.append(addrs.end);
    }
  }
  m_sideBar->SetRowAddrs(rows, starts, ends);
}

// Takes a row counted from the top of the view. A row past the document's end, or no document at
// all, yields the default marks.
CSourceWindow::RowMarks CSourceWindow::ComputeRowMarks(int visibleRow)
{
  RowMarks m;
  const int docLine = m_vScrollBar->value() + visibleRow;
  if (!IsShowingDocument() || docLine < 0 || docLine >= m_editor->GetLineCount())
    return m;
  const DOC_LINE& line = m_editor->GetLine(docLine);
  const bool modified = IsDocumentModified(m_currentFileNo);
  const BreakpointList* breakpoints = m_breakpoints;
  const CCallStack* stack = CCallStack::Instance();

  if (line.isSource) {
    m.hasCode = m_editor->LineHasCode(docLine);
    // In a modified document a line without code is still looked at, because a breakpoint may be
    // recorded for it.
    if (!m.hasCode && !modified)
      return m;
    const CSrcLoc loc(m_editor->GetFileNo(), static_cast<U32>(line.lineNumber), 0);
    const BreakpointRecord bp = breakpoints ? breakpoints->GetBreakpoint(loc) : BreakpointRecord();
    const TracepointRecord tp = breakpoints ? breakpoints->FindTracepoint(loc) : TracepointRecord();
    const bool manyRows = line.expanded && line.expansionCount > 1;
    m.callSite = stack->IsCallSite(loc) && (!manyRows || ElfApi::IsLineStart(m_pcAddr));
    // A collapsed line shows the PC for all its instructions, an expanded one only for its first.
    // With a line starting at 0x100 and the PC at 0x104, the source row is marked while collapsed;
    // once expanded, the row of 0x104 takes over.
    m.pcHere = m_pcLocation.IsUsable() && m_pcLocation.SameLine(loc) &&
               (!line.expanded || GetRowAddrs(docLine).start == m_pcAddr);
    m.breakpointInLine = breakpoints && breakpoints->HasBreakpointsInFile(loc);
    m.breakpointState = LineState(bp.state);
    m.tracepointOnLine = tp.State != BP_STATE_OFF && !tp.FromSource;
    m.largeTracepoint = tp.Exists() && !tp.FromSource;
    // Also true where no tracepoint exists, which does no harm: PositionIcon looks at the state
    // before it reads this.
    m.traceStart = !tp.IsStop();
    m.tracepointState = LineState(tp.State);
    return m;
  }

  // From here on the row is an instruction of an expanded line; without an address it keeps the
  // default marks.
  if (line.addr >= kNoAddr)
    return m;
  const U32 addr = static_cast<U32>(line.addr);
  m.hasCode = true;
  const BreakpointRecord bp = breakpoints ? breakpoints->GetBreakpoint(U64(addr)) : BreakpointRecord();
  const TracepointRecord tp = breakpoints ? breakpoints->GetTracepoint(U64(addr)) : TracepointRecord();
  m.largeBreakpoint = bp.derived;
  // The line start only matters for a caller's address.
  m.callSite = stack->IsCallSite(U64(addr)) && !ElfApi::IsLineStart(addr);
  m.largeTracepoint = tp.Exists() && tp.FromSource;
  // The PC at a line's first instruction stays on the source row.
  m.pcHere = line.parentDistance > 1 && addr == m_pcAddr;
  m.traceStart = !tp.IsStop();
  // Unlike on a source row, the state is taken as it is, since one instruction does not sum up
  // several.
  m.breakpointState = bp.state;
  m.tracepointState = tp.State;
  return m;
}

void CSourceWindow::UpdateSidebarIcons()
{
  if (!m_editor)
    return;
  QList<int> rows;
  QList<U32> first, second;
  if (IsShowingDocument()) {
    const bool halted = CDevice::Exists() && CDevice::Instance()->Halted;
    const bool modified = IsDocumentModified(m_currentFileNo);
    const int visible = GetVisibleRowCount();
    for (int i = 0; i < visible && m_vScrollBar->value() + i < m_editor->GetLineCount(); ++i) {
      const RowMarks marks = ComputeRowMarks(i);
      // A line without code in an unmodified document must not reach BreakpointIcon, whose last
      // resort is the grey dot.
      const U32 mark = marks.hasCode || modified ? BreakpointIcon(marks, modified) : SIDE_BAR_MARKER_NONE;
      const U32 position = PositionIcon(marks, halted);
      // Rows with neither icon are left out. A row with just one still fills both lists, to keep
      // them in step with the row numbers.
      if (mark == SIDE_BAR_MARKER_NONE && position == SIDE_BAR_MARKER_NONE)
        continue;
      rows.append(i);
      first.append(mark);
      second.append(position);
    }
  }
  m_sideBar->SetRowIcons(rows, first, second);
  // The counts' width first, so that the layout gives the editor the rest.
  m_sideBar->UpdateWidth();
  m_sideBar->update();
}

void CSourceWindow::HighlightPcLine()
{
  // Both colours are cleared because the window may have changed between active and inactive since
  // the last call. Doing so before the halt check also removes the highlight once the target runs.
  m_editor->ClearHighlights(GetPrefColor(COLOR_PC_ACTIVE));
  m_editor->ClearHighlights(GetPrefColor(COLOR_PC_INACTIVE));
  if (!IsHaltedOnTarget())
    return;
  const QColor color = GetPrefColor(IsActive() ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
  if (!m_pcLocation.IsUsable() || m_pcLocation.file != m_editor->GetFileNo())
    return;
  // Marks the source line and, if the line is expanded, the PC's own instruction as well.
  m_editor->SetLineHighlight(m_pcLocation, color);
  m_editor->SetAddrHighlight(m_pcAddr, color);
}

void CSourceWindow::HighlightCallSites()
{
  m_editor->ClearHighlights(GetPrefColor(COLOR_CALL_SITE_ACTIVE));
  m_editor->ClearHighlights(GetPrefColor(COLOR_CALL_SITE_INACTIVE));
  if (!IsHaltedOnTarget()) {
    m_editor->Repaint();
    return;
  }
  const CCallStack* stack = CCallStack::Instance();
  const U32 fileNo = m_editor->GetFileNo();
  // Rows are matched by line within the shown document, so callers in other files are left out
  // here.
  for (const CSrcLoc& loc : stack->GetCallSiteLocs())
    if (loc.file == fileNo)
      m_editor->SetLineHighlight(loc, GetPrefColor(IsActive() ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE));
  // Values without a usable 32-bit address are skipped before the cast, which would turn
  // 0x100000004 into 4.
  for (U64 addr : stack->GetCallSiteAddrs())
    if (addr < kNoAddr)
      m_editor->SetAddrHighlight(static_cast<U32>(addr),
                                 GetPrefColor(IsActive() ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE));
}
