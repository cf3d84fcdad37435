// The window's queries and changes of the breakpoint list, which it shows:
// each is the list's.
#include "ui/breakpoints/BreakpointWindow.h"

// ---- Queries ----

BreakpointRecord CBreakpointWindow::GetBreakpoint(U64 address) const
{
  // The result may name no breakpoint, so callers must test it: OnBreakpointHit() checks
  // NamesBreakpoint() and the state before it uses the record.
  return List()->GetBreakpoint(address);
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const CSrcLoc& location) const
{
  return List()->GetBreakpoint(location);
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const QString& text) const
{
  return List()->GetBreakpoint(text);
}

QList<BreakpointRecord> CBreakpointWindow::GetBreakpoints(bool withoutDerived) const
{
  // With false the result can hold derived records too. The data model's BuildRows() asks for them
  // this way, skips them by their derived flag and shows them as children of their source line
  // instead.
  return List()->GetBreakpoints(withoutDerived);
}

bool CBreakpointWindow::HasBreakpointsInFile(const CSrcLoc& location) const
{
  return List()->HasBreakpointsInFile(location);
}

CSrcLoc CBreakpointWindow::GetNextCodeLoc(const CSrcLoc& location) const
{
  return List()->GetNextCodeLoc(location);
}

bool CBreakpointWindow::IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  return List()->IsBreakpointSetOnSrc(location, state, type);
}

bool CBreakpointWindow::IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  return List()->IsBreakpointSetOnAddr(address, state, type);
}

QList<DataBreakpointRecord> CBreakpointWindow::GetAllDataBreakpoints() const
{
  // Asks the list's overload without arguments, the same one the data model builds its rows from;
  // the window's own GetDataBreakpoints() needs arguments.
  return List()->GetDataBreakpoints();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpointsAt(U64 address) const
{
  return List()->GetDataBreakpointsAt(address);
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpoints(const QStringList& args) const
{
  return List()->GetDataBreakpoints(args);
}

QList<TracepointRecord> CBreakpointWindow::GetTracepoints() const
{
  return List()->GetTracepoints();
}

TracepointRecord CBreakpointWindow::GetTracepoint(const QString& location) const
{
  return List()->GetTracepoint(location);
}

TracepointRecord CBreakpointWindow::GetTracepoint(U64 address) const
{
  return List()->GetTracepoint(address);
}

TracepointRecord CBreakpointWindow::FindTracepoint(const CSrcLoc& location) const
{
  return List()->FindTracepoint(location);
}

// ---- Changes ----

void CBreakpointWindow::EditBreakpoint(const BreakpointRecord& record)
{
  List()->EditBreakpoint(record);
}

// The state is a plain int here, not the BP_STATES of the queries above, and is passed on without
// conversion.
void CBreakpointWindow::SetBreakpointsOnSrcLoc(const CSrcLoc& location, int state, BP_TYPES type)
{
  List()->SetBreakpointsOnSrcLoc(location, state, type);
}

void CBreakpointWindow::ClearBreakpointsOnSrcLoc(const CSrcLoc& location)
{
  List()->ClearBreakpointsOnSrcLoc(location);
}

void CBreakpointWindow::ClearAllBreakpointsAsync()
{
  List()->ClearAllBreakpointsAsync();
}

void CBreakpointWindow::OnBPTypeChanged(BP_TYPES type)
{
  List()->OnBPTypeChanged(type);
}

void CBreakpointWindow::RestoreBreakpoints()
{
  List()->RestoreBreakpoints();
}

void CBreakpointWindow::OnSourceEdited(const CSrcLoc& edited, int delta)
{
  List()->OnSourceEdited(edited, delta);
}

// ---- User-file lines ----

QStringList CBreakpointWindow::GetUserFileEntries() const
{
  // WriteUserSettings() takes these entries when breakpoints are saved or when there is no file;
  // otherwise it copies the lines already stored in the file and does not come here.
  return List()->GetUserFileEntries();
}

void CBreakpointWindow::ReadBreakpointLine(const QString& line)
{
  // Takes a single line. ReadUserSettings() does not come through here: it hands all the file's
  // lines to the list's ReadUserFileLines() at once.
  List()->ReadBreakpointLine(line);
}

void CBreakpointWindow::ReadDataBreakpointLine(const QString& line)
{
  // Called on the class and not through List(), so this window's list object is not asked.
  BreakpointList::ReadDataBreakpointLine(line);
}

void CBreakpointWindow::ReadTracepointLine(const QString& line)
{
  // Goes to the class as data breakpoint lines do, unlike ReadBreakpointLine(), which needs the
  // list object.
  BreakpointList::ReadTracepointLine(line);
}

BreakpointRecord CBreakpointWindow::MergeBreakpoint(const BreakpointRecord& read) const
{
  return List()->MergeBreakpoint(read);
}

// ---- Relocation ----

void CBreakpointWindow::RelocateBreakpoints()
{
  List()->RelocateBreakpoints();
}

void CBreakpointWindow::RelocateSourceBreakpoint(BreakpointRecord record)
{
  // The record is this function's own copy: whatever the list may change in it does not reach the
  // caller's record.
  List()->RelocateSourceBreakpoint(record);
}

void CBreakpointWindow::RelocateAddressBreakpoint(BreakpointRecord record)
{
  List()->RelocateAddressBreakpoint(record);
}

void CBreakpointWindow::RelocateDataBreakpoints()
{
  List()->RelocateDataBreakpoints();
}

void CBreakpointWindow::RelocateDataBreakpoint(const DataBreakpointRecord& record)
{
  // Passed by const reference, where the code breakpoint and tracepoint versions take a copy.
  List()->RelocateDataBreakpoint(record);
}

void CBreakpointWindow::RelocateTracepoints()
{
  List()->RelocateTracepoints();
}

void CBreakpointWindow::RelocateSourceTracepoint(TracepointRecord record)
{
  List()->RelocateSourceTracepoint(record);
}

void CBreakpointWindow::RelocateAddressTracepoint(TracepointRecord record)
{
  // As with source tracepoints, the list gets a local copy, which ends with this call.
  List()->RelocateAddressTracepoint(record);
}
