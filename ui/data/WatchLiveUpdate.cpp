// The watch window while the target runs: per-item refresh rates, memory
// zones, the Edit.RefreshRate and Edit.MemZone commands with their
// submenus, the Refresh column and the one 50 ms timer that re-evaluates
// the expressions whose items are due.
#include "ui/data/WatchWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/MemZone.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "ui/framework/InputDialog.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// An interval that marks a restart request: the first timeout only restarts.
constexpr int kRestartMs = 100;
constexpr int kRefreshChoices[] = {0, 1, 2, 5};
constexpr U32 kMaxZoneEntries = 16;

// Rounds a rate down to one of kRefreshChoices, so 3 and 4 give 2 and 60 gives 5. Zero and
// negative input both give 0, which means no refresh. AddRefreshRateMenu ticks an entry by
// equality, so a stored value outside this set would tick none.
int SnapRate(int hz)
{
  if (hz < 1)
    return 0;
  if (hz == 1)
    return 1;
  return hz < 5 ? 2 : 5;
}

// The menu handler sends this text on as the command's rate argument, so the text made for a rate
// above 0 must be readable by ParseInterfaceSpeed.
QString RateText(int hz)
{
  return hz == 0 ? QStringLiteral("Off") : QString::fromLatin1(FormatInterfaceSpeed(U32(hz), true));
}

QString InvalidParameter(const QString& text)
{
  return text.isEmpty() ? QStringLiteral("invalid parameter") : QStringLiteral("invalid parameter: ") + text;
}

}  // namespace

void CWatchWindow::SetClock(std::function<I64()> clock)
{
  if (Exists())
    Instance()->m_RefreshSchedule.SetClock(std::move(clock));
}

void CWatchWindow::ForgetRefreshTimes()
{
  if (Exists())
    Instance()->m_RefreshSchedule.Forget();
}

void CWatchWindow::RequestLiveRestart()
{
  if (!m_LiveUpdateTimer)
    return;
  // The changed interval is the request itself: OnLiveUpdateTimerTimeout compares it with
  // kRestartMs. The timeout at 100 ms only restarts the timer, so the first evaluation comes about
  // 150 ms after the request, and another request within the 100 ms starts the wait again.
  m_LiveUpdateTimer->setInterval(kRestartMs);
  m_LiveUpdateTimer->start();
}

// ---- Rates and zones ----

void CWatchWindow::SetItemRefreshRate(const QModelIndex& index, int freqHz)
{
  if (!index.isValid())
    return;
  // Expanded members drop their own rates and take this one.
  m_WatchModel->RemoveItemAttributeRecursive(index, ITEM_ROLE_REFRESH_RATE, true, true);
  m_WatchModel->setData(index, SnapRate(freqHz), ITEM_ROLE_REFRESH_RATE);
  m_WatchModel->NotifyDataChanged(index, index);
  RequestLiveRestart();
}

void CWatchWindow::OnActionSetItemRefreshRateTriggered()
{
  if (!CheckCommandArgCount(kEditRefreshRate, -1)) {
    SetCommandResult(kEditRefreshRate, -1);
    return;
  }
  // The first argument is the expression and the second the rate. QStringList::value gives an
  // empty string for a missing one, and an empty rate opens the dialog.
  const QStringList args = GetCommandArgs(kEditRefreshRate);
  const QString symbol = args.value(0);
  QString freq = args.value(1);
  const QModelIndex item = GetModelIndex(symbol, Qt::CaseSensitive);
  if (!item.isValid())
    SetCommandStatusText(kEditRefreshRate, InvalidParameter(symbol));
  if (freq.isEmpty()) {
    CInputDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Re&fresh Rate"));
    dialog.SetLabel(QStringLiteral("Refresh Rate"));
    dialog.SetTextValue(QString());
    dialog.setWindowIcon(GetIcon(QStringLiteral("eye--plus.png")));
    freq = dialog.GetText();
  }
  int rate = 0;
  if (freq.toLower() != QLatin1String("off")) {
    rate = ParseInterfaceSpeed(freq.toUtf8().constData());
    if (rate < 0)
      SetCommandStatusText(kEditRefreshRate, InvalidParameter(freq));
  }
  SetItemRefreshRate(item, rate);
}

void CWatchWindow::OnActionSetItemMemZoneTriggered()
{
  if (!CheckCommandArgCount(kEditMemZone, -1)) {
    SetCommandResult(kEditMemZone, -1);
    return;
  }
  const QStringList args = GetCommandArgs(kEditMemZone);
  const QString symbol = args.value(0);
  const QModelIndex item = GetModelIndex(symbol, Qt::CaseSensitive);
  if (!item.isValid()) {
    SetCommandStatusText(kEditMemZone, InvalidParameter(symbol));
    return;
  }
  // A missing second argument gives an empty zone name, the same value that the menu handler sends
  // for "Default".
  m_WatchModel->setData(item, args.value(1), ITEM_ROLE_MEMORY_ZONE);
  // The value comes from the other zone at the next read.
  m_WatchModel->SetItemAttribute(item, ITEM_ROLE_READ_STATE, SYM_STALE, true, true);
  const QModelIndex type = item.sibling(item.row(), SYM_COL_TYPE);
  m_WatchModel->NotifyDataChanged(type, type);
  Update(static_cast<U32>(CDevice::Instance()->ExecState.PC.load()));
}

void CWatchWindow::AddRefreshRateMenu(QMenu* menu, const QModelIndex& index)
{
  QMenu* rates = menu->addMenu(QStringLiteral("Re&fresh Rate"));
  const int current = index.data(ITEM_ROLE_REFRESH_RATE).toInt();
  for (int hz : kRefreshChoices) {
    QAction* entry = rates->addAction(RateText(hz));
    entry->setCheckable(true);
    entry->setChecked(hz == current);
  }
  connect(rates, &QMenu::triggered, this, &CWatchWindow::OnRefreshRateMenuActionTriggered);
}

void CWatchWindow::AddMemZoneMenu(QMenu* menu, const QModelIndex& index)
{
  const CDevice* device = CDevice::Instance();
  if (device->MemZoneCount == 0)
    return;
  QMenu* zones = menu->addMenu(QStringLiteral("Memory &Zone"));
  const QString current = index.data(ITEM_ROLE_MEMORY_ZONE).toString();
  // Only the names the device holds: no empty entries.
  const U32 count = std::min<U32>(device->MemZoneCount, std::min<U32>(kMaxZoneEntries, kMaxMemZones));
  // The device's count is read again on each pass, so the loop ends when it falls to 0. The upper
  // limit was fixed before: of 20 zones at most 16 are looked at.
  for (U32 i = 0; i < count && I32(device->MemZoneCount) > 0; ++i) {
    const QString name = QString::fromUtf8(device->MemZoneNames[i]);
    if (name.isEmpty())
      continue;
    QAction* entry = zones->addAction(QStringLiteral(" ") + name);
    entry->setCheckable(true);
    entry->setChecked(IsSameZoneName(name, current));
  }
  connect(zones, &QMenu::triggered, this, &CWatchWindow::OnMemZoneMenuActionTriggered);
}

void CWatchWindow::OnRefreshRateMenuActionTriggered(QAction* action)
{
  // The command gets text rather than an index, and its handler finds the row again with
  // GetModelIndex. That tries the current row first, so of two equal expressions the selected one
  // takes the rate.
  const QModelIndex item = MapToSource(GetCurrentIndex(0));
  CSymbol* symbol = GetSymbol(item);
  if (!action || !symbol)
    return;
  QString text = action->text().remove(QLatin1Char('&'));
  if (text == QLatin1String("Off"))
    text = QStringLiteral("0");
  PerformCommand(kEditRefreshRate, symbol->GetExpression(), text);
  m_WatchModel->NotifyDataChanged(item, item);
}

void CWatchWindow::OnMemZoneMenuActionTriggered(QAction* action)
{
  const QModelIndex item = MapToSource(GetCurrentIndex(0));
  CSymbol* symbol = GetSymbol(item);
  if (!action || !symbol)
    return;
  // AddMemZoneMenu puts a space before each name, which has to come off again before the name is
  // compared or sent.
  QString zone = action->text().remove(QLatin1Char('&')).trimmed();
  if (zone == QLatin1String("Default"))
    zone.clear();
  PerformCommand(kEditMemZone, symbol->GetExpression(), zone);
  const QModelIndex type = item.sibling(item.row(), SYM_COL_TYPE);
  m_WatchModel->NotifyDataChanged(type, type);
}

void CWatchWindow::OnItemRefreshRateChanged(QModelIndex, int)
{
  RequestLiveRestart();
}

// ---- The live update ----

bool CWatchWindow::HasRefreshingItems() const
{
  if (!m_WatchModel)
    return false;
  // This is the same set that GetDueItems walks, so the timer does not run for items that could
  // not fall due.
  const QList<QModelIndex> items = GetUpdateIndexes(0);
  return std::any_of(items.begin(), items.end(),
                     [](const QModelIndex& item) { return item.data(ITEM_ROLE_REFRESH_RATE).toInt() > 0; });
}

bool CWatchWindow::IsBackgrMemAccRequired() const
{
  return HasRefreshingItems();
}

void CWatchWindow::UpdateRefreshColumn()
{
  const bool show = CDevice::Instance()->Caps[HW_CAP_BMA].load() != 0;
  if (GetColumnVisibleFlag(SYM_COL_REFRESH) == show)
    return;
  SetColumnVisibleFlag(SYM_COL_REFRESH, show);
  ShowColumn(SYM_COL_REFRESH, show);
}

void CWatchWindow::UpdateLiveUpdateFlag()
{
  SetFlag(WF_LIVE_UPDATE, CDevice::IsBMAAvailable());
  RequestLiveRestart();
}

void CWatchWindow::UpdateLiveTimer()
{
  if (!m_LiveUpdateTimer)
    return;
  const CDevice* device = CDevice::Instance();
  const bool run = TestFlag(WF_LIVE_UPDATE) && HasRefreshingItems() && device->Connected && !device->Halted;
  // Leaves the interval alone while the state is already right. A pending 100 ms request thus
  // survives the UpdateLiveTimer call at the top of the timeout and can still be recognised there.
  if (run == m_LiveUpdateTimer->isActive())
    return;
  m_LiveUpdateTimer->setInterval(kLiveUpdateMs);
  if (run)
    m_LiveUpdateTimer->start();
  else
    m_LiveUpdateTimer->stop();
  // Items with a rate are enabled only while it runs.
  if (m_WatchModel)
    m_WatchModel->NotifyDataChanged(QModelIndex(), QModelIndex());
}

QList<QModelIndex> CWatchWindow::GetDueItems()
{
  QList<QModelIndex> due;
  // One time for the whole pass, so that items with equal rates are judged against the same
  // moment.
  const I64 now = m_RefreshSchedule.Now();
  for (const QModelIndex& item : GetUpdateIndexes(0)) {
    const int rate = item.data(ITEM_ROLE_REFRESH_RATE).toInt();
    // The schedule is asked by the item's ID, not by its row, so it can follow an item when rows
    // move. Items with rate 0 never reach TakeDue.
    if (rate > 0 && m_RefreshSchedule.TakeDue(item.data(ITEM_ROLE_ID).toUInt(), rate, now))
      due.append(item);
  }
  return due;
}

void CWatchWindow::OnLiveUpdateTimerTimeout()
{
  // Runs first so that the timer stops itself once the target halts or the last rate goes; the
  // tests below only skip this pass.
  UpdateLiveTimer();
  const CDevice* device = CDevice::Instance();
  // A disconnected target is not halted either: without the connection test
  // its expressions would be evaluated with nothing to read them from.
  if (!m_WatchModel || m_WatchModel->Expressions().isEmpty() || !IsVisible() || !TestFlag(WF_LIVE_UPDATE) ||
      IsEditing(QModelIndex()) || !device->Connected || device->Halted)
    return;
  // An interval still at 100 ms means a restart request. The timer has to be stopped first, since
  // UpdateLiveTimer changes the interval only when the active state differs from the wanted one.
  if (m_LiveUpdateTimer->interval() == kRestartMs) {
    m_LiveUpdateTimer->stop();
    UpdateLiveTimer();
    return;
  }
  const QList<QModelIndex> due = GetDueItems();
  if (due.isEmpty())
    return;
  QList<QModelIndex> tops;
  for (const QModelIndex& item : due) {
    m_WatchModel->SetItemAttribute(item, ITEM_ROLE_READ_STATE, SYM_STALE, false, true);
    // A due member is evaluated through its top-level row, as only those rows have expressions. If
    // a.b and a.c are both due, row a is listed once and evaluated once.
    QModelIndex top = item.sibling(item.row(), 0);
    while (top.parent().isValid())
      top = top.parent();
    if (!tops.contains(top))
      tops.append(top);
  }
  // The scope is not set here: names resolve as the last SetEvaluationScope left them.
  const QList<CSymbol> results = EvaluateRows(tops);
  // Values merged in place need only a repaint, while a replaced row needs the views rebuilt.
  if (m_WatchModel->UpdateSymbols(results, tops)) {
    ResetKeepingView();
    return;
  }
  m_WatchModel->NotifyDataChanged(QModelIndex(), QModelIndex());
}

// ---- Device and settings events ----

void CWatchWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  UpdateRefreshColumn();
  UpdateLiveUpdateFlag();
  CSymbolsWindow::OnDeviceConnectDone(mode);
}

void CWatchWindow::OnDeviceConfigParamChanged(int param, int)
{
  if (param != DEV_CONFIG_DEVICE_INDEX)
    return;
  UpdateRefreshColumn();
  UpdateLiveUpdateFlag();
}

void CWatchWindow::OnSysVarChanged(int varId, I64 value)
{
  if (varId == VAR_ALLOW_BMA_EMULATION)
    UpdateLiveUpdateFlag();
  CSymbolsWindow::OnSysVarChanged(varId, value);
}

void CWatchWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  // UpdateLiveTimer stops the timer when it finds the target halted, and a stopped timer cannot
  // restart itself.
  RequestLiveRestart();
  CSymbolsWindow::OnDeviceResumeDone(mode);
}
