// The power graph's interaction: the average menus, the cursor shared by
// the plot, the samples table and other windows, tabs, keys, focus, the
// frequency and clear-event choices and the window's event filter.
#include "ui/graphs/PowerGraphWindow.h"

#include "commands/ConsoleCommandLine.h"
#include "core/NumberParse.h"
#include "core/PowerTrace.h"
#include "core/PrefValues.h"
#include "ui/framework/DockableFrame.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/PowerTraceDataModel.h"
#include "ui/graphs/model/OverlayPlacement.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The running-average windows of the "Show Average" entries.
constexpr int kAverageWindows[] = {0, 10, 100, 1000};
constexpr int kGraphsTab = 0;
constexpr int kSamplesTab = 1;
// Pixels between the average readout and the legend.
constexpr int kReadoutGap = 4;
constexpr double kCursorEpsilon = 1e-15;

}  // namespace

void CPowerGraphWindow::Init() {}

void CPowerGraphWindow::UnselectAll() {}

// ---- Averages ----

void CPowerGraphWindow::CheckMenuEntry(QMenu* menu, QAction* entry)
{
  for (QAction* action : menu->actions())
    action->setChecked(action == entry);
}

void CPowerGraphWindow::OnFilterActionTriggered(QAction* action)
{
  const int index = action ? action->data().toInt() : -1;
  if (!m_model || index < 0 || index >= int(std::size(kAverageWindows)))
    return;
  m_averageCount = kAverageWindows[index];
  UpdateAverageGraph();
  m_averageProgress = 0;
  CPowerTraceDataModel::SetAverageCount(m_averageCount);
  CheckMenuEntry(m_menuAverage, action);
  // Graph 1 is built again from the first sample.
  m_workTimer->start();
}

void CPowerGraphWindow::OnTimeFilterActionTriggered(QAction* action)
{
  if (!action)
    return;
  const int ms = action->data().toInt() == 0 ? 0 : int(ParseTimeNs(action->text()) / 1000000);
  SetTimeAverage(ms);
  CheckMenuEntry(m_menuTimeAverage, action);
  UpdateAverageDisplay();
}

// ---- Cursor ----

void CPowerGraphWindow::SetCursorPosX(double x, bool updateSampleListSelection, bool notifyExternalCode)
{
  if (!HasData())
    return;
  if (std::fabs(graphWidget->GetCursorTime() - x) >= kCursorEpsilon) {
    graphWidget->SetCursorPos(x);
    graphWidget->EnsureVisible(x, 0.0);
  }
  if (updateSampleListSelection) {
    const I64 row = m_model->FindSampleRow(U64(std::max(0.0, x)));
    if (row >= 0 && row != tableWidgetSamples->GetSelectedRow())
      tableWidgetSamples->SetScrollPosition(row);
  }
  if (notifyExternalCode) {
    // Other windows answer with OnTimeSelected; this one is the source.
    m_sendingTime = true;
    emit TimeSelected(U64(std::max(0.0, x) * 1000.0));
    m_sendingTime = false;
  }
  Repaint();
}

void CPowerGraphWindow::OnCursorMoved(double x)
{
  SetCursorPosX(x, true, true);
}

void CPowerGraphWindow::OnSampleListRowSelected(U64 row)
{
  const I64 time = PowerTrace_GetSampleTime(&m_trace, I64(row));
  if (time >= 0)
    SetCursorPosX(double(time), false, true);
}

void CPowerGraphWindow::OnTimeSelected(U64 timeNs)
{
  if (!m_sendingTime)
    SetCursorPosX(double(timeNs) / 1000.0, true, false);
}

void CPowerGraphWindow::OnGraphWidgetMouseMoved(QPoint)
{
  UpdateAverageDisplay();
}

U64 CPowerGraphWindow::SnapTimeToSample(U64 timeUs) const
{
  const I64 row = m_model->FindSampleRow(timeUs);
  return row < 0 ? 0 : U64(std::max<I64>(0, PowerTrace_GetSampleTime(&m_trace, row)));
}

U64 CPowerGraphWindow::FindSamplePoint(U64 timeUs) const
{
  return SnapTimeToSample(timeUs);
}

// ---- Frequency, clear event, spacing, tool bar ----

int CPowerGraphWindow::GetSamplingFreq() const
{
  if (!graphWidget || !graphWidget->GetSampleFreqBox())
    return 1;
  return graphWidget->GetSampleFreq();
}

void CPowerGraphWindow::SetSamplingFreq(int freqHz)
{
  graphWidget->SetSampleFreq(freqHz);
  StopPowerTrace();
  Clear();
  StartPowerTrace();
}

CLEAR_EVENTS CPowerGraphWindow::GetClearEvent() const
{
  const int index = graphWidget->GetClearEventBox()->currentIndex();
  return index == CLEAR_ON_RESET || index == CLEAR_NEVER ? CLEAR_EVENTS(index) : CLEAR_ON_RESUME;
}

void CPowerGraphWindow::SetClearEvent(CLEAR_EVENTS event)
{
  QComboBox* box = graphWidget->GetClearEventBox();
  if (int(event) >= 0 && int(event) < box->count())
    box->setCurrentIndex(int(event));
}

void CPowerGraphWindow::OnGraphWidgetSettingChanged(int setting, int newValue)
{
  // Not while the probe's own rate is shown, nor as the echo of the
  // variable's change: the variable keeps the rate asked for.
  if (setting == 0 && graphWidget->updatesEnabled() && !m_applyingSysVar)
    PerformEditSysVar(VAR_POWER_SAMPLING_SPEED, newValue, false);
}

void CPowerGraphWindow::OnSysVarChanged(int varId, I64 value)
{
  if (varId == VAR_POWER_SAMPLING_SPEED) {
    m_applyingSysVar = true;
    SetSamplingFreq(int(value));
    m_applyingSysVar = false;
  }
  Repaint();
}

void CPowerGraphWindow::SetPreference(int id, I64 value)
{
  if (id == PREF_MAX_POWER_SAMPLES)
    m_trace.maxCount = U64(value);
}

void CPowerGraphWindow::OnActionTSFromFreqTriggered()
{
  m_trace.uniform = actionPowerGraphUniformSampleSpacing->isChecked();
  graphWidget->ClearData();
  m_shownCount = 0;
  m_averageProgress = 0;
  tableWidgetSamples->GetTable()->viewport()->update();
  // Every sample again, at its new time.
  m_workTimer->start();
}

void CPowerGraphWindow::OnActionShowToolbarTriggered()
{
  m_toolBar->setVisible(actionPowerGraphShowToolbar->isChecked());
}

// ---- Opening, closing, project ----

void CPowerGraphWindow::OnOpened()
{
  StartPowerTrace();
  m_readTimer->stop();
  m_repaintTimer->stop();
}

void CPowerGraphWindow::OnClosed()
{
  StopPowerTrace();
  m_readTimer->stop();
  m_repaintTimer->stop();
}

void CPowerGraphWindow::OnProjectFileClosed(QString)
{
  Clear();
}

// ---- Tabs, focus and keys ----

void CPowerGraphWindow::OnTabIndexChanged(int newIndex)
{
  if (newIndex == kGraphsTab) {
    graphWidget->EnsureVisible(graphWidget->GetCursorTime(), 0.0);
    if (HasFocus())
      graphWidget->GetCanvas()->setFocus(Qt::OtherFocusReason);
  } else if (newIndex == kSamplesTab) {
    // The rows may have grown while the table was hidden.
    if (tableWidgetSamples->GetCursor() >= 0)
      tableWidgetSamples->SetScrollPosition(tableWidgetSamples->GetSelectedRow());
    if (HasFocus())
      tableWidgetSamples->setFocus(Qt::OtherFocusReason);
  }
}

void CPowerGraphWindow::FocusShownPage()
{
  // A focus the user put into the page, the tool bar or the average panel
  // stays; the window's own (from its dock) goes on to the shown page.
  const QWidget* focus = QApplication::focusWidget();
  if (focus && focus != this)
    return;
  QWidget* page = tabWidget->currentIndex() == kGraphsTab ? static_cast<QWidget*>(graphWidget->GetCanvas())
                                                          : static_cast<QWidget*>(tableWidgetSamples);
  page->setFocus(Qt::OtherFocusReason);
}

void CPowerGraphWindow::OnFocusChanged(bool hasFocus)
{
  if (hasFocus)
    FocusShownPage();
  CWindow::OnFocusChanged(hasFocus);
}

void CPowerGraphWindow::OnKeyPressed(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier))
    tabWidget->setCurrentIndex((tabWidget->currentIndex() + 1) % 2);
}

QAction* CPowerGraphWindow::FindPageShortcutAction(const QKeyEvent* key) const
{
  if (!key || !HasFocus())
    return nullptr;
  const Qt::KeyboardModifiers held =
    key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const QKeySequence pressed(key->key() | int(held));
  const QWidget* page = tabWidget->currentIndex() == kGraphsTab ? static_cast<QWidget*>(graphWidget)
                                                                : static_cast<QWidget*>(tableWidgetSamples);
  for (QAction* action : page->actions()) {
    if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed)
      return action;
  }
  return nullptr;
}

bool CPowerGraphWindow::event(QEvent* event)
{
  if (event->type() == QEvent::ShortcutOverride) {
    // The plot's and the table's actions belong to them, not to the window,
    // so the base does not see them; one the main window shares would be
    // ambiguous and run neither.
    QAction* action = FindPageShortcutAction(static_cast<QKeyEvent*>(event));
    if (action && IsShortcutShared(action)) {
      action->trigger();
      event->accept();
      return true;
    }
  }
  return CWindow::event(event);
}

bool CPowerGraphWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == frameAverage) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: ApplyAverageTitleStyle(); break;
    // Dragged by the user: where it goes is its new home.
    case QEvent::MouseButtonPress: m_averageDisplaced = false; break;
    case QEvent::MouseButtonRelease:
    case QEvent::Resize: ScheduleAveragePlacement(); break;
    default: break;
    }
    return false;
  }
  if (watched == graphWidget || watched == graphWidget->GetLegend()) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: ScheduleAveragePlacement(); break;
    default: break;
    }
    return CWindow::eventFilter(watched, event);
  }
  if (watched == this) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      UpdateAverageDisplay();
      update();
      return false;
    case QEvent::Leave: UpdateAverageDisplay(); return false;
    // Also when the focus came back from inside the window, which changes
    // no owner and so reaches no OnFocusChanged.
    case QEvent::FocusIn: FocusShownPage(); return false;
    case QEvent::KeyPress: OnKeyPressed(static_cast<QKeyEvent*>(event)); return true;
    default: break;
    }
  }
  return CWindow::eventFilter(watched, event);
}

// ---- The readout beside the legend ----

void CPowerGraphWindow::ScheduleAveragePlacement()
{
  // Queued: the readout follows its snapped edge in the same resize first.
  if (m_averagePlacementDue)
    return;
  m_averagePlacementDue = true;
  QMetaObject::invokeMethod(this, [this] { PlaceAverageReadout(); }, Qt::QueuedConnection);
}

void CPowerGraphWindow::PlaceAverageReadout()
{
  m_averagePlacementDue = false;
  if (!m_averageDisplaced)
    m_averageHome = frameAverage->pos();
  const QFrame* legend = graphWidget->GetLegend();
  const QRect legendRect =
    legend->isVisible() ? QRect(legend->mapTo(graphWidget, QPoint(0, 0)), legend->size()) : QRect();
  const QPoint at =
    OverlayPlacement::PlaceClearOf(graphWidget->rect(), frameAverage->size(), m_averageHome, legendRect, kReadoutGap);
  m_averageDisplaced = at != m_averageHome;
  if (frameAverage->pos() != at)
    frameAverage->move(at);
}
