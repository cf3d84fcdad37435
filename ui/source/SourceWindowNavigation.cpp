// The source window's navigation history of observation points, the
// selection of text, what the window announces as the editor's cursor moves
// (its location, the function under it and the call stack's frame of that
// function), and the current document's code ranges handed to the code
// profile.
#include "ui/source/SourceWindow.h"

#include "symbols/store/ElfApi.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileWindow.h"
#include "values/CallStack.h"

#include <QApplication>
#include <QScrollBar>

namespace {

const int kTagSubprogram = 0x2E;
const int kTagInlinedSubroutine = 0x1D;

}  // namespace

// ---- Navigation history ----

void CSourceWindow::AddObservationPoint(const QPoint& textPos)
{
  // An instruction row counts as its source line.
  const int row = m_editor->GetSourceLineOf(textPos.y());
  const DOC_LINE& source = m_editor->GetLine(row);
  const U32 lineNumber = static_cast<U32>(source.textStart >= 0 ? source.lineNumber : row + 1);
  const bool sameLine = !m_obsvPoints.isEmpty() && m_obsvPoints.last().loc.file == m_currentFileNo &&
                        m_obsvPoints.last().loc.line == lineNumber;
  if (!sameLine) {
    const CSrcLoc loc(m_currentFileNo, lineNumber, static_cast<U32>(std::max(0, textPos.x())));
    m_obsvPoints.append(
        ObsvPoint{loc, static_cast<U32>(m_hScrollBar->value()), static_cast<U32>(m_vScrollBar->value())});
  }
  m_obsvPointIndex = m_obsvPoints.size() - 1;
}

void CSourceWindow::SelectNextObsvPoint()
{
  if (m_obsvPoints.isEmpty())
    return;
  m_obsvPointIndex = m_obsvPointIndex + 1 >= m_obsvPoints.size() ? 0 : m_obsvPointIndex + 1;
  const ObsvPoint point = m_obsvPoints.at(m_obsvPointIndex);
  SelectLocation(point.loc, true);
  m_hScrollBar->setValue(static_cast<int>(point.hScroll));
  m_vScrollBar->setValue(static_cast<int>(point.vScroll));
}

void CSourceWindow::SelectPrevObsvPoint()
{
  if (m_obsvPoints.isEmpty())
    return;
  m_obsvPointIndex = m_obsvPointIndex - 1 < 0 ? m_obsvPoints.size() - 1 : m_obsvPointIndex - 1;
  const ObsvPoint point = m_obsvPoints.at(m_obsvPointIndex);
  SelectLocation(point.loc, true);
  m_hScrollBar->setValue(static_cast<int>(point.hScroll));
  m_vScrollBar->setValue(static_cast<int>(point.vScroll));
}

void CSourceWindow::OnActionViewPrevObsvPointTriggered()
{
  SelectPrevObsvPoint();
}

void CSourceWindow::OnActionViewNextObsvPointTriggered()
{
  SelectNextObsvPoint();
}

// ---- Text selection ----

void CSourceWindow::SelectText(const QString&, const QPoint& textPos, int len, bool centerInEditor)
{
  if (!GetActiveFile().exists)
    return;
  m_editor->SetSelection(textPos, len);
  EnsureTextLineVisible(textPos.y(), centerInEditor);
  EnsureTextColVisible(textPos.x());
  OnCursorPositionChanged();
}

void CSourceWindow::SelectTextIn(const QString& filePath, const QPoint& textPos, int len)
{
  Open(filePath, DOC_OPEN_SHOW);
  SelectText(filePath, textPos, len, true);
  // Building the bar for the document named what it last chose, not the
  // function the text lies in.
  if (GetActiveFile().exists)
    NameFunctionInHeaderBar(FunctionAtTextLine(textPos.y()));
}

// ---- The cursor ----

void CSourceWindow::OnCursorPositionChanged()
{
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  AnnounceCursor();
  UpdateActions();
  if (HasFocus())
    m_editor->setFocus();
  emit StatusTextChanged();
}

void CSourceWindow::AnnounceCursor()
{
  if (!HasFocus())
    return;
  const int row = m_editor->GetCursorTextPos().y();
  if (row < 0 || row >= m_editor->GetLineCount())
    return;
  const DOC_LINE& line = m_editor->GetLine(row);
  const bool withFunction =
      (QApplication::mouseButtons() & Qt::LeftButton) && !m_editor->HasSelection();
  if (line.isSource) {
    if (!m_editor->LineHasCode(row))
      return;
    const CSrcLoc loc(m_editor->GetFileNo(), static_cast<U32>(line.lineNumber),
                      static_cast<U32>(std::max(0, m_editor->GetCursorTextPos().x())));
    if (withFunction)
      AnnounceFunctionAt(loc, ElfApi::GetAddrOfSrcLoc(CSrcLoc(loc.file, loc.line, 0)));
    emit SrcLocSelected(loc, 0);
    return;
  }
  // An instruction row.
  if (line.addr > 0xFFFFFFFFull)
    return;
  if (withFunction)
    AnnounceFunctionAt(CSrcLoc(), static_cast<I64>(line.addr));
  emit InstSelected(static_cast<I64>(line.addr));
}

// The function of a line without an address of its own is one whose code
// the location generates; else the innermost function at the address.
ELF_SYM_HANDLE CSourceWindow::FunctionAt(const CSrcLoc& loc, I64 firstAddr)
{
  if (firstAddr >= 0 && firstAddr <= 0xFFFFFFFFll)
    return ElfApi::GetFuncAtAddr(static_cast<U32>(firstAddr), false);
  const int tags[] = {kTagSubprogram, kTagInlinedSubroutine};
  const ELF_SYM_LIST functions = ElfApi::FilterSymsByTag(ElfApi::GetSymsAtSrcLoc(loc), 2, tags);
  return functions.isEmpty() ? 0 : functions.first();
}

// An instruction row counts as its source line.
ELF_SYM_HANDLE CSourceWindow::FunctionAtTextLine(int row) const
{
  if (row < 0 || row >= m_editor->GetLineCount())
    return 0;
  const DOC_LINE& line = m_editor->GetLine(row);
  if (!line.isSource && line.addr <= 0xFFFFFFFFull)
    return FunctionAt(CSrcLoc(), static_cast<I64>(line.addr));
  const DOC_LINE& source = m_editor->GetLine(m_editor->GetSourceLineOf(row));
  if (source.textStart < 0)
    return 0;
  const CSrcLoc loc(m_editor->GetFileNo(), static_cast<U32>(source.lineNumber), 0);
  return FunctionAt(loc, ElfApi::GetAddrOfSrcLoc(loc));
}

void CSourceWindow::AnnounceFunctionAt(const CSrcLoc& loc, I64 firstAddr)
{
  const ELF_SYM_HANDLE function = FunctionAt(loc, firstAddr);
  if (function == 0)
    return;
  emit FuncSelected(function);
  const int frame = CCallStack::Instance()->FindFrameOfFunc(function);
  if (frame >= 0)
    emit CallSiteSelected(frame);
}

// ---- Code profile ----

void CSourceWindow::UpdateCodeProfile()
{
  CCodeProfileWindow* profile = CCodeProfileWindow::Instance();
  CCodeProfileDataModel* model = profile->GetModel();
  model->SetSourceWindowRanges(CCodeProfileDataModel::GetWindowKey(this),
                               ElfApi::GetSrcFileAddrRanges(m_currentFileNo));
  model->UpdateProfiledRanges();
  profile->StartReadTimer();
  profile->Repaint();
}
