// The settings the program hands every window, as the source window takes
// them: the source font with the row height that follows from it, the
// colours, and the preferences of its view; and the editor's reports of a
// document's saved state and of lines added or removed, which move the
// breakpoints below them.
#include "ui/source/SourceWindow.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/ui/Fonts.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "values/BreakpointList.h"

#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// Below this size the source font is drawn antialiased, above it as the
// platform draws it.
constexpr qreal kAntialiasBelowPoints = 6;
// Integer font metrics, a style-strategy flag that Qt 5 still honours but no
// longer names without a deprecation.
constexpr int kForceIntegerMetrics = 0x0400;

// Stores a preference the window was handed, unless the table holds it already.
void StorePreference(int id, I64 value)
{
  SYSVAR* entry = GetSysVar(id);
  if (entry && SysVarGetValue(entry) != value)
    SysVarSetValue(entry, value, false);
}

}  // namespace

void CSourceWindow::SetFont(int fontId, QFont& font)
{
  if (fontId != FONT_SRC_CODE)
    return;
  const qreal points = font.pointSizeF();
  const QFont::StyleStrategy strategy =
      points > 0 && points < kAntialiasBelowPoints ? QFont::PreferAntialias : QFont::PreferDefault;
  font.setStyleStrategy(QFont::StyleStrategy(strategy | kForceIntegerMetrics));
  if (m_editor) {
    if (QWidget* canvas = m_editor->GetCanvas())
      canvas->setFont(font);
    m_editor->setFont(font);
    m_editor->OnFontChanged(font);
  }
  m_sideBar->setFont(font);
  SetGlobalFont(FONT_SRC_CODE, font, false);
  OnFontChanged();
}

void CSourceWindow::OnFontChanged()
{
  const int rowHeight = std::max(1, m_editor->GetRowHeight());
  m_sideBar->SetRowHeight(static_cast<U32>(rowHeight));
  m_tabWidget->setFixedHeight(m_tabWidget->count() > 0 ? m_tabWidget->tabBar()->tabRect(0).height() : 0);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::SetColor(int, QColor&)
{
  m_sideBar->LoadIcons();
  m_sideBar->ScaleIcons(static_cast<int>(m_sideBar->GetRowHeight()) - 5);
  m_sideBar->update();
  m_editor->ClearSyntaxCache();
  m_editor->Repaint();
}

void CSourceWindow::SetPreference(int id, I64 value)
{
  CWindow::SetPreference(id, value);
  const bool on = value != 0;
  switch (id) {
  case PREF_SHOW_EXPANSION_BAR:
    // The editor draws the bar while the preference is on.
    StorePreference(id, on ? 1 : 0);
    break;
  case PREF_SHOW_SIDEBAR_SRC:
    StorePreference(id, value);
    m_sideBar->setVisible(on);
    break;
  case PREF_SHOW_SRC_CODE_PROFILE:
    // The counts need the side bar, whatever its own preference says.
    m_sideBar->setVisible(true);
    m_codeProfileShown = on;
    m_sideBar->SetShowCounts(on);
    UpdateCodeProfile();
    break;
  case PREF_INDENT_INLINE_ASSEMBLY:
    ReloadDocumentLayout();
    break;
  case PREF_LINE_NUMBER_FREQ:
    m_editor->SetLineNumbersShown(on);
    break;
  case PREF_LOCK_HEADER_BAR:
    StorePreference(id, value);
    SetHeaderBarLocked(on);
    break;
  case PREF_TAB_SPACING:
    StorePreference(id, value);
    m_editor->SetTabWidth(static_cast<int>(std::clamp<I64>(value, 0, 8)));
    break;
  case PREF_SHOW_ENCODINGS_SRC:
    Refresh();
    break;
  default:
    break;
  }
  m_editor->Repaint();
}

// ---- What the editor reports of its document ----

void CSourceWindow::OnDocumentEdited(const EDIT_EVENT& event)
{
  if ((event.kind != 1 && event.kind != 2) || event.row < 0 || event.delta == 0)
    return;
  const U32 file = m_editor->GetFileNo();
  if (file == 0 || file == CSrcLoc::kInvalidFile)
    return;
  // A row past the last one (lines removed at the document's end) lies that
  // many lines below the last line: nothing there moves.
  const int count = m_editor->GetLineCount();
  const int line = event.row < count ? m_editor->GetLine(event.row).lineNumber
                                     : (count > 0 ? m_editor->GetLine(count - 1).lineNumber : 0) + event.row - count + 1;
  if (m_breakpoints)
    m_breakpoints->OnSourceEdited(CSrcLoc(file, static_cast<U32>(line), 0), event.delta);
}
