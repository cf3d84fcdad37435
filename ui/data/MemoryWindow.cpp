/*
 * Ties a memory view model to its widgets, timers and the device. Changes go to the view through
 * View(), which first hands it the canvas size and enabled state, and ApplyViewChanges then turns
 * the change flags into a repaint, a title or an action update. The view asks for reads through
 * hooks set in the constructor, and failed reads come back through OnDeviceReadMemFailed. Shows
 * and resizes share one delayed timer that reads the view again.
 */
#include "ui/data/MemoryWindow.h"

#include "core/EnumTable.h"
#include "core/MemZone.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/files/FileWorker.h"
#include "ui/data/EditOverlay.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// A resize or a show reads the view again after this pause.
constexpr int kUpdateDelayMs = 100;

}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* parent, Qt::WindowFlags flags) : CWindow(parent, QString(), flags)
{
  // Named as its dock: each window keeps its settings under that name.
  setObjectName(parent && !parent->objectName().isEmpty() ? parent->objectName() : QStringLiteral("MemoryWindow"));
  resize(454, 268);
  // The cell metrics come before the form, which is built with the character width.
  m_Cells.lineHeight = ::GetLineHeight(FONT_APP_MONO);
  m_Cells.charWidth = GetTextWidth(FONT_APP_MONO, QStringLiteral("0"));
  m_Form = CMemoryWindowForm::Build(this, m_Cells.margin, m_Cells.charWidth);
  SetFlag(WF_CLEAR_ON_HIDE, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACCEPT_DROPS, true);
  // Makes a timer owned by the window and wired to one of its slots. Only the auto-scroll timer
  // repeats, every 20 ms; the others fire once per start.
  auto timer = [this](int interval, bool singleShot, void (CMemoryWindow::*slot)()) {
    auto* made = new CTimer(this);
    made->setInterval(interval);
    made->setSingleShot(singleShot);
    connect(made, &QTimer::timeout, this, slot);
    return made;
  };
  m_UpdateTimer = timer(kUpdateDelayMs, true, &CMemoryWindow::OnUpdateTimerTimeout);
  m_ScrollDelayTimer = timer(kUpdateDelayMs, true, &CMemoryWindow::OnScrollActionDelayTimeout);
  m_EditUpdateTimer = timer(kEditWriteDelayMs, true, &CMemoryWindow::OnEditUpdateTimerTimeout);
  m_AutoScrollTimer = timer(20, false, &CMemoryWindow::OnAutoScrollSelectionTimerTimeout);
  CMemoryView::Hooks hooks;
  hooks.read = [this](const MemoryReadRequest& request) { return SendRead(request); };
  hooks.isSlowInterface = &CMemoryWindow::IsSlowInterface;
  hooks.isReadOutstanding = [this] { return HasOutstandingRead(); };
  hooks.cancelQueuedReads = &CDeviceDataManager::CancelPendingRequests;
  hooks.beforeMove = [this] { CloseItemEdit(); };
  // The hooks are in place before the settings load and the first changes to the view, so a read
  // or move these cause can already reach the window.
  m_View.SetHooks(std::move(hooks));

  ClearSelection();
  m_Form.addrBox->SetReady(true);
  LoadSettings();
  // Every window starts reading with any width, whatever the last one chose.
  SetAccessWidth(AW_ANY);
  m_View.ClearChangeMarks();
  Repaint();
  UpdateActions();
  UpdateTitle();
  SetContentVisible(CDevice::Instance()->Connected.load());
}

CMemoryWindow::~CMemoryWindow()
{
  // Settings are saved first, while the view and widgets still exist. The window's requests are
  // then cancelled, so that no answer is left to reach a deleted window.
  SaveSettings();
  CDeviceDataManager::CancelRequestsOf(this);
  CWindowRegistry::Leave(this);
}

bool CMemoryWindow::IsMatched(QString input) const
{
  // For an input that resolves to "Memory" the answer is final: a window that is not the current
  // one returns false without trying the base class's match.
  if (ResolveAlias(input) == QLatin1String("Memory"))
    return GetCurrent() == this;
  return CWindow::IsMatched(input);
}

QString CMemoryWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No memory shown");
  return CWindow::GetEmptyWindowText(state);
}

QString CMemoryWindow::GetDisplayName() const
{
  return m_View.DisplayName(GetName());
}

bool CMemoryWindow::IsEmpty() const
{
  return !CDevice::Instance()->Connected.load();
}

CMemoryView& CMemoryWindow::View() const
{
  // A hidden window has zero lines. A shown one counts one more than fits whole, to cover a partly
  // visible last line: height 100 with 15-pixel lines gives 6 + 1 = 7.
  const bool lines = m_Form.canvas && m_Cells.lineHeight > 0 && IsShown();
  m_View.SetCanvas(m_Form.canvas && m_Cells.charWidth != 0 ? m_Form.canvas->viewport()->width() / m_Cells.charWidth : 0,
                   lines ? m_Form.canvas->viewport()->height() / m_Cells.lineHeight + 1 : 0);
  m_View.SetEnabled(IsEnabled());
  return m_View;
}

void CMemoryWindow::ApplyViewChanges()
{
  // The flags are taken once into a local, as several of the tests below read them. A cursor move
  // refreshes both the title and the actions.
  const U32 changes = m_View.TakeChanges();
  if ((changes & CMemoryView::kRepaint) && m_Form.canvas)
    m_Form.canvas->viewport()->update();
  if (changes & (CMemoryView::kCursorMoved | CMemoryView::kTitle))
    UpdateTitle();
  if (changes & CMemoryView::kCursorMoved)
    UpdateActions();
}

void CMemoryWindow::UpdateTitle()
{
  // The running interval is 0 while the refresh timer is stopped, so the title has to be rebuilt
  // when the timer starts or stops.
  const QString title = m_View.Title(GetName(), m_Refresh.GetRunningInterval());
  SetWindowTitle(title);
  // A tabbed dock's tab shows the dock's own title: it follows.
  if (CDockWindow* dock = GetDock())
    dock->setWindowTitle(title);
}

void CMemoryWindow::Clear()
{
  m_View.InvalidateCache();
  emit ContentChanged();
  UpdateTitle();
}

void CMemoryWindow::Repaint()
{
  // The whole viewport is repainted, so the record of single dirty lines is no longer needed.
  m_View.ClearDirtyLines();
  if (m_Form.canvas)
    m_Form.canvas->viewport()->update();
}

void CMemoryWindow::SetFont(int fontId, QFont& font)
{
  // The item editor follows the application font, while the canvas and the cell metrics follow
  // only the monospaced one.
  if (fontId == FONT_APP && m_Form.editOverlay)
    m_Form.editOverlay->setFont(font);
  if (fontId != FONT_APP_MONO || !m_Form.canvas)
    return;
  font.setHintingPreference(QFont::PreferFullHinting);
  m_Cells.lineHeight = ::GetLineHeight(FONT_APP_MONO);
  m_Cells.charWidth = GetTextWidth(FONT_APP_MONO, QStringLiteral("0"));
  m_Form.canvas->setFont(font);
  m_Form.canvas->setMinimumWidth(25 * m_Cells.charWidth);
  // New cell sizes change how many bytes a line and the window hold, so the view is updated from
  // the same address.
  Update(m_View.GetRequestedAddr());
}

void CMemoryWindow::SetPreference(int id, I64 value)
{
  CWindow::SetPreference(id, value);
  Repaint();
  UpdateTitle();
}

void CMemoryWindow::SetName(QString name)
{
  CWindow::SetName(name);
  UpdateTitle();
}

void CMemoryWindow::OnSizeChanged(int w, int h)
{
  CWindow::OnSizeChanged(w, h);
  // The item editor sits over a cell whose place may change with the size, so it is closed before
  // the view is laid out again.
  CloseItemEdit();
  // Starting a running timer restarts it, so a drag of the window's edge leads to one update, 100
  // ms after the last size change. With no bytes in the view there is nothing to read again.
  if (m_View.GetViewBlock().size != 0)
    m_UpdateTimer->start();
}

bool CMemoryWindow::IsUpdatePending() const
{
  return m_UpdateTimer && m_UpdateTimer->isActive();
}

void CMemoryWindow::OnUpdateTimerTimeout()
{
  Update(m_View.GetRequestedAddr());
}

// Handles events of the watched widgets before they see them. Returning true ends an event here; a
// break passes it on to the base class's filter.
bool CMemoryWindow::eventFilter(QObject* watched, QEvent* event)
{
  const bool viewport = m_Form.canvas && watched == m_Form.canvas->viewport();
  switch (event->type()) {
  case QEvent::Show:
    // The timer is null until the constructor has built the form, and a widget may be shown before
    // that.
    if (m_UpdateTimer)
      m_UpdateTimer->start();
    break;
  case QEvent::MouseButtonPress:
    if (viewport)
      OnMouseButtonPressed(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseMove:
    if (viewport)
      OnMouseMoved(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonRelease:
    if (viewport)
      OnMouseButtonReleased();
    break;
  case QEvent::Wheel:
    // Taken before the canvas's own scroll area can claim it.
    if (viewport) {
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    }
    break;
  case QEvent::DragEnter:
    // The viewport is where drags over the canvas arrive.
    if (watched == m_Form.canvas || viewport || (m_Form.addrBox && watched == m_Form.addrBox->lineEdit()))
      OnDragEnter(static_cast<QDragEnterEvent*>(event));
    // Consumed for every watched widget, including those for which OnDragEnter is not called.
    return true;
  case QEvent::Drop:
    if (m_Form.addrBox && watched == m_Form.addrBox->lineEdit()) {
      // The old text is cleared before the drop is handled. Unlike a drop on the canvas, this one
      // then goes on to the base filter.
      m_Form.addrBox->lineEdit()->clear();
      OnDragDrop(static_cast<QDropEvent*>(event));
      break;
    }
    if (watched == m_Form.canvas || viewport) {
      OnDragDrop(static_cast<QDropEvent*>(event));
      return true;
    }
    break;
  case QEvent::ContextMenu:
    // The mouse's point, or the cursor cell's for the menu key.
    if (watched == m_Form.canvas || viewport) {
      const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      // A mouse position is relative to the watched widget and is mapped to the window, the
      // coordinates GetContextMenuPos already uses.
      OnContextMenuRequested(menuEvent->reason() == QContextMenuEvent::Mouse
                               ? static_cast<QWidget*>(watched)->mapTo(this, menuEvent->pos())
                               : GetContextMenuPos(1));
      return true;
    }
    break;
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    if (watched != m_Form.canvas)
      break;
    // A key of the window's own actions that reaches the canvas as a press
    // (claimed as shared, or taken by the canvas's override, Alt+Left) is
    // the action's, before the canvas's editing keys.
    if (event->type() == QEvent::KeyPress)
      if (QAction* action = FindOwnShortcutAction(static_cast<QKeyEvent*>(event))) {
        action->trigger();
        return true;
      }
    // Key releases come straight here, as only presses are matched against the window's actions.
    return OnKeyEvent(static_cast<QKeyEvent*>(event));
  default:
    break;
  }
  return CWindow::eventFilter(watched, event);
}

// ---- Saving a range to a file ----

void CMemoryWindow::SaveMemoryToFile(const QString& path, U32 address, U32 size, const QString& zone)
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load() || size == 0)
    return;
  // The save is recorded before its read is requested, so that the answer can be matched to it. A
  // return of 1 from the request drops the record again.
  m_View.AddSave(path, address, size, zone);
  // Without access while running, the read halts the target for its time.
  const U32 flags = MEM_FLAG_ITEMWISE | (device->Caps[HW_CAP_BMA].load() == 1 ? 0u : U32(MEM_FLAG_HALT));
  // A named local keeps the UTF-8 bytes alive while the call below uses the pointer into them. An
  // empty zone is passed as null.
  const QByteArray zoneName = zone.toUtf8();
  // Uncached: the save outlives a halt, which empties the caches.
  if (CDeviceDataManager::ReadMemAsync(this, address, size, zoneName.isEmpty() ? nullptr : zoneName.constData(),
                                       GetBytesPerLine(), static_cast<I8>(GetAccessWidth()),
                                       flags | kReadMemUncached) == 1)
    m_View.DropLastSave();
}

void CMemoryWindow::CompleteSave(const MemorySaveResult& save, const U8* data)
{
  // A negative unread address means that no byte failed. With neither a failed address nor data,
  // nothing is written or logged.
  if (save.unreadAddress >= 0)
    LogError(QStringLiteral("Memory not saved to %1: address %2 could not be read")
               .arg(save.path, FormatHex(U64(save.unreadAddress), 8, true, false)));
  else if (data)
    KFile::CFileWorker::Instance()->SaveFile(save.path, data, save.size);
}

void CMemoryWindow::OnDeviceReadMemFailed(U32 address, U32 size, const char* zone)
{
  MemorySaveResult save;
  // Saves are tried first. A match ends the handling here, so a failed save leaves copies and the
  // view's own read state alone; its error names the start of the failed range.
  if (m_View.FailSave(address, size, QString::fromUtf8(zone ? zone : ""), &save.path)) {
    save.unreadAddress = address;
    return CompleteSave(save, nullptr);
  }
  // A failure that belongs to no save is reported to both the pending copy and the view.
  m_View.FailCopy(address, size);
  m_View.OnReadFailed();
}
