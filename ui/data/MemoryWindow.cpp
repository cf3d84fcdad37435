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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

namespace {

// A resize or a show reads the view again after this pause.
constexpr int kUpdateDelayMs = 100;

CWindowRegistry* Registry()
{
  return CWindowRegistry::Newest();
}

}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* parent, Qt::WindowFlags flags) : CWindow(parent, QString(), flags)
{
  // Named as its dock: each window keeps its settings under that name.
  setObjectName(parent && !parent->objectName().isEmpty() ? parent->objectName() : QStringLiteral("MemoryWindow"));
  resize(454, 268);
  m_LineHeight = ::GetLineHeight(FONT_APP_MONO);
  m_CharWidth = GetTextWidth(FONT_APP_MONO, QStringLiteral("0"));

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = new QHBoxLayout(central);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Canvas = new CTextEdit(central);
  m_Canvas->setObjectName(QStringLiteral("textEditor"));
  m_Canvas->viewport()->setCursor(Qt::IBeamCursor);
  m_Canvas->setFocusPolicy(Qt::StrongFocus);
  m_Canvas->setAutoFillBackground(false);
  m_Canvas->setFrameShape(QFrame::Box);
  m_Canvas->setFrameShadow(QFrame::Sunken);
  m_Canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_Canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_Canvas->setUndoRedoEnabled(false);
  m_Canvas->setLineWrapMode(QTextEdit::NoWrap);
  m_Canvas->setAcceptRichText(false);
  m_Canvas->setTextInteractionFlags(Qt::NoTextInteraction);
  m_Canvas->document()->setDocumentMargin(m_Margin);
  m_Canvas->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  m_Canvas->setMinimumWidth(25 * m_CharWidth);
  m_Canvas->setFont(GetFont(FONT_APP_MONO));
  layout->addWidget(m_Canvas);
  m_ScrollBar = new QScrollBar(Qt::Vertical, central);
  m_ScrollBar->setObjectName(QStringLiteral("scrollBar"));
  m_ScrollBar->setRange(-kScrollBarOffset, kScrollBarOffset);
  layout->addWidget(m_ScrollBar);
  setCentralWidget(central);
  setFocusProxy(m_Canvas);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_ON_HIDE, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACCEPT_DROPS, true);

  m_AutoUpdateTimer = new CTimer(this);
  m_AutoUpdateTimer->setInterval(0);
  m_UpdateTimer = new CTimer(this);
  m_UpdateTimer->setInterval(kUpdateDelayMs);
  m_UpdateTimer->setSingleShot(true);
  m_ScrollDelayTimer = new CTimer(this);
  m_ScrollDelayTimer->setInterval(kUpdateDelayMs);
  m_ScrollDelayTimer->setSingleShot(true);
  connect(m_UpdateTimer, &QTimer::timeout, this, &CMemoryWindow::OnUpdateTimerTimeout);
  connect(m_AutoUpdateTimer, &QTimer::timeout, this, &CMemoryWindow::OnAutoUpdateTimerTimeout);
  m_EditUpdateTimer = new CTimer(this);
  m_EditUpdateTimer->setInterval(kEditWriteDelayMs);
  m_EditUpdateTimer->setSingleShot(true);
  connect(m_EditUpdateTimer, &QTimer::timeout, this, &CMemoryWindow::OnEditUpdateTimerTimeout);
  m_EditOverlay = new CEditOverlay(m_Canvas);
  m_EditOverlay->setFont(GetFont(FONT_APP));
  connect(m_EditOverlay, &CEditOverlay::Closed, this, &CMemoryWindow::OnItemEditingFinished);
  m_AutoScrollTimer = new CTimer(this);
  m_AutoScrollTimer->setInterval(20);
  connect(m_AutoScrollTimer, &QTimer::timeout, this, &CMemoryWindow::OnAutoScrollSelectionTimerTimeout);
  connect(m_ScrollDelayTimer, &QTimer::timeout, this, &CMemoryWindow::OnScrollActionDelayTimeout);
  connect(m_ScrollBar, &QAbstractSlider::actionTriggered, this, &CMemoryWindow::OnScrollbarActionTriggered);
  m_Canvas->installEventFilter(this);
  m_Canvas->viewport()->installEventFilter(this);
  CMemoryView::Hooks hooks;
  hooks.read = [this](const MemoryReadRequest& request) { return SendRead(request); };
  hooks.isSlowInterface = &CMemoryWindow::IsSlowInterface;
  hooks.cancelQueuedReads = &CDeviceDataManager::CancelPendingRequests;
  hooks.beforeMove = [this] { CloseItemEdit(); };
  m_View.SetHooks(std::move(hooks));

  ClearSelection();
  SetupForm();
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
  SaveSettings();
  CDeviceDataManager::CancelRequestsOf(this);
  CWindowRegistry::Leave(this);
}

CMemoryWindow* CMemoryWindow::GetInstance(int n)
{
  return Registry() ? Registry()->Numbered<CMemoryWindow>(n) : nullptr;
}

void CMemoryWindow::SetInstances(const QList<CMemoryWindow*>& windows)
{
  if (Registry())
    Registry()->SetNumbered(&staticMetaObject, QList<CWindow*>(windows.begin(), windows.end()));
}

CMemoryWindow* CMemoryWindow::GetCurrent()
{
  return Registry() ? Registry()->Current<CMemoryWindow>() : nullptr;
}

void CMemoryWindow::SetCurrent(CMemoryWindow* window)
{
  if (Registry())
    Registry()->SetCurrent(&staticMetaObject, window);
}

bool CMemoryWindow::IsMatched(QString input) const
{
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
  return GetName() + QStringLiteral(" @ ") + FormatHex(m_View.GetShownAddr(), 0, false, true);
}

bool CMemoryWindow::IsEmpty() const
{
  return !CDevice::Instance()->Connected.load();
}

bool CMemoryWindow::IsShown() const
{
  return IsVisible();
}

CMemoryView& CMemoryWindow::View() const
{
  const bool lines = m_Canvas && m_LineHeight > 0 && IsShown();
  m_View.SetCanvas(m_Canvas && m_CharWidth != 0 ? m_Canvas->viewport()->width() / m_CharWidth : 0,
                   lines ? m_Canvas->viewport()->height() / m_LineHeight + 1 : 0);
  m_View.SetEnabled(IsEnabled());
  return m_View;
}

void CMemoryWindow::ApplyViewChanges()
{
  const U32 changes = m_View.TakeChanges();
  if ((changes & CMemoryView::kRepaint) && m_Canvas)
    m_Canvas->viewport()->update();
  if (changes & (CMemoryView::kCursorMoved | CMemoryView::kTitle))
    UpdateTitle();
  if (changes & CMemoryView::kCursorMoved)
    UpdateActions();
}

void CMemoryWindow::UpdateTitle()
{
  QString title = GetName();
  const QString& zone = m_View.GetZone();
  if (zone.isEmpty())
    title += QStringLiteral(" @ ") + FormatHex(m_View.GetShownAddr(), 0, false, true);
  if (m_AutoUpdateTimer && m_AutoUpdateTimer->isActive())
    title +=
      QStringLiteral(", ") + FormatMicroseconds(U64(m_AutoUpdateTimer->interval()) * 1000) + QStringLiteral(" refresh");
  if (!zone.isEmpty())
    title += QStringLiteral(", Memory Zone: ") + zone;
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
  m_View.ClearDirtyLines();
  if (m_Canvas)
    m_Canvas->viewport()->update();
}

void CMemoryWindow::SetFont(int fontId, QFont& font)
{
  if (fontId == FONT_APP && m_EditOverlay)
    m_EditOverlay->setFont(font);
  if (fontId != FONT_APP_MONO || !m_Canvas)
    return;
  font.setHintingPreference(QFont::PreferFullHinting);
  m_LineHeight = ::GetLineHeight(FONT_APP_MONO);
  m_CharWidth = GetTextWidth(FONT_APP_MONO, QStringLiteral("0"));
  m_Canvas->setFont(font);
  m_Canvas->setMinimumWidth(25 * m_CharWidth);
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
  CloseItemEdit();
  if (m_View.GetViewBlock().size != 0)
    m_UpdateTimer->start();
}

void CMemoryWindow::OnUpdateTimerTimeout()
{
  Update(m_View.GetRequestedAddr());
}

bool CMemoryWindow::eventFilter(QObject* watched, QEvent* event)
{
  const bool viewport = m_Canvas && watched == m_Canvas->viewport();
  switch (event->type()) {
  case QEvent::Show:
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
    if (watched == m_Canvas || viewport || (m_AddrBox && watched == m_AddrBox->lineEdit()))
      OnDragEnter(static_cast<QDragEnterEvent*>(event));
    return true;
  case QEvent::Drop:
    if (m_AddrBox && watched == m_AddrBox->lineEdit()) {
      m_AddrBox->lineEdit()->clear();
      OnDragDrop(static_cast<QDropEvent*>(event));
      break;
    }
    if (watched == m_Canvas || viewport) {
      OnDragDrop(static_cast<QDropEvent*>(event));
      return true;
    }
    break;
  case QEvent::ContextMenu:
    // The mouse's point, or the cursor cell's for the menu key.
    if (watched == m_Canvas || viewport) {
      const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      OnContextMenuRequested(menuEvent->reason() == QContextMenuEvent::Mouse
                               ? static_cast<QWidget*>(watched)->mapTo(this, menuEvent->pos())
                               : GetContextMenuPos(1));
      return true;
    }
    break;
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    if (watched != m_Canvas)
      break;
    // A key of the window's own actions that reaches the canvas as a press
    // (claimed as shared, or taken by the canvas's override, Alt+Left) is
    // the action's, before the canvas's editing keys.
    if (event->type() == QEvent::KeyPress)
      if (QAction* action = FindOwnShortcutAction(static_cast<QKeyEvent*>(event))) {
        action->trigger();
        return true;
      }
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
  m_View.AddSave(path, address, size, zone);
  // Without access while running, the read halts the target for its time.
  const U32 flags = MEM_FLAG_ITEMWISE | (device->Caps[HW_CAP_BMA].load() == 1 ? 0u : U32(MEM_FLAG_HALT));
  const QByteArray zoneName = zone.toUtf8();
  // Uncached: the save outlives a halt, which empties the caches.
  if (CDeviceDataManager::ReadMemAsync(this, address, size, zoneName.isEmpty() ? nullptr : zoneName.constData(),
                                       GetBytesPerLine(), static_cast<I8>(GetAccessWidth()),
                                       flags | kReadMemUncached) == 1)
    m_View.DropLastSave();
}

void CMemoryWindow::CompleteSave(const MemorySaveResult& save, const U8* data)
{
  if (save.unreadAddress >= 0)
    LogError(QStringLiteral("Memory not saved to %1: address %2 could not be read")
               .arg(save.path, FormatHex(U64(save.unreadAddress), 8, true, false)));
  else if (data)
    KFile::CFileWorker::Instance()->SaveFile(save.path, data, save.size);
}

void CMemoryWindow::OnDeviceReadMemFailed(U32 address, U32 size, const char* zone)
{
  QString path;
  if (m_View.FailSave(address, size, QString::fromUtf8(zone ? zone : ""), &path)) {
    LogError(QStringLiteral("Memory not saved to %1: address %2 could not be read")
               .arg(path, FormatHex(address, 8, true, false)));
    return;
  }
  m_View.FailCopy(address, size);
  m_View.OnReadFailed();
}
