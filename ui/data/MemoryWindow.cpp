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

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextDocument>

namespace {

QList<CMemoryWindow*> g_memoryWindows;
CMemoryWindow* g_currentMemoryWindow = nullptr;

// The scroll bar's value is the view's start less this.
constexpr int kUpdateDelayMs = 100;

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

  ClearSelection();
  SetupForm();
  LoadSettings();
  // Every window starts reading with any width, whatever the last one chose.
  SetAccessWidth(AW_ANY);
  m_ChangeMarks.clear();
  Repaint();
  UpdateActions();
  UpdateTitle();
  SetContentVisible(CDevice::Instance()->Connected.load());
}

CMemoryWindow::~CMemoryWindow()
{
  SaveSettings();
  CDeviceDataManager::CancelRequestsOf(this);
  g_memoryWindows.removeAll(this);
  if (g_currentMemoryWindow == this)
    g_currentMemoryWindow = nullptr;
}

CMemoryWindow* CMemoryWindow::GetInstance(int n)
{
  return n >= 0 && n < g_memoryWindows.size() ? g_memoryWindows.at(n) : nullptr;
}

void CMemoryWindow::SetInstances(const QList<CMemoryWindow*>& windows)
{
  g_memoryWindows = windows;
}

CMemoryWindow* CMemoryWindow::GetCurrent()
{
  return g_currentMemoryWindow;
}

void CMemoryWindow::SetCurrent(CMemoryWindow* window)
{
  g_currentMemoryWindow = window;
}

bool CMemoryWindow::IsMatched(QString input) const
{
  if (ResolveAlias(input) == QLatin1String("Memory"))
    return g_currentMemoryWindow == this;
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
  const U32 shown = m_ViewBlock.address != 0 ? m_ViewBlock.address : m_RequestedAddr;
  return GetName() + QStringLiteral(" @ ") + FormatHex(shown, 0, false, true);
}

bool CMemoryWindow::IsEmpty() const
{
  return !CDevice::Instance()->Connected.load();
}

bool CMemoryWindow::IsShown() const
{
  return IsVisible();
}

void CMemoryWindow::UpdateTitle()
{
  QString title = GetName();
  if (m_MemZone.isEmpty()) {
    const U32 shown = m_ViewBlock.address != 0 ? m_ViewBlock.address : m_RequestedAddr;
    title += QStringLiteral(" @ ") + FormatHex(shown, 0, false, true);
  }
  if (m_AutoUpdateTimer && m_AutoUpdateTimer->isActive())
    title += QStringLiteral(", ") + FormatMicroseconds(U64(m_AutoUpdateTimer->interval()) * 1000) +
             QStringLiteral(" refresh");
  if (!m_MemZone.isEmpty())
    title += QStringLiteral(", Memory Zone: ") + m_MemZone;
  SetWindowTitle(title);
  // A tabbed dock's tab shows the dock's own title: it follows.
  if (CDockWindow* dock = GetDock())
    dock->setWindowTitle(title);
}

void CMemoryWindow::Clear()
{
  m_ViewBlock.Clear();
  m_PrevViewBlock.Clear();
  emit ContentChanged();
  UpdateTitle();
}

void CMemoryWindow::InvalidateCache()
{
  m_ViewBlock.Clear();
  m_PrevViewBlock.Clear();
}

void CMemoryWindow::Repaint()
{
  m_DirtyLines.clear();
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
  Update(m_RequestedAddr);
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
  if (m_ViewBlock.size != 0)
    m_UpdateTimer->start();
}

void CMemoryWindow::OnUpdateTimerTimeout()
{
  Update(m_RequestedAddr);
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
  m_PendingSaves.append({path, address, size, zone});
  // Without access while running, the read halts the target for its time.
  const U32 flags = MEM_FLAG_ITEMWISE | (device->Caps[HW_CAP_BMA].load() == 1 ? 0u : U32(MEM_FLAG_HALT));
  const QByteArray zoneName = zone.toUtf8();
  // Uncached: the save outlives a halt, which empties the caches.
  if (CDeviceDataManager::ReadMemAsync(this, address, size, zoneName.isEmpty() ? nullptr : zoneName.constData(),
                                       GetBytesPerLine(), static_cast<I8>(m_AccessWidth),
                                       flags | kReadMemUncached) == 1)
    m_PendingSaves.removeLast();
}

bool CMemoryWindow::CompletePendingSave(U32 address, U32 size, const QString& zone, const U8* data, const U8* states)
{
  for (int i = 0; i < m_PendingSaves.size(); ++i) {
    const PendingSave save = m_PendingSaves.at(i);
    if (save.address != address || save.size != size || !IsSameZoneName(save.zone, zone))
      continue;
    m_PendingSaves.removeAt(i);
    // Bytes that could not be read are no memory contents: no file.
    for (U32 k = 0; data && states && k < size; ++k) {
      if (states[k] != 0) {
        LogError(QStringLiteral("Memory not saved to %1: address %2 could not be read")
                   .arg(save.path, FormatHex(U64(address) + k, 8, true, false)));
        return true;
      }
    }
    if (data && states)
      KFile::CFileWorker::Instance()->SaveFile(save.path, data, size);
    return true;
  }
  return false;
}

void CMemoryWindow::OnDeviceReadMemFailed(U32 address, U32 size, const char* zone)
{
  const QString zoneName = QString::fromUtf8(zone ? zone : "");
  for (int i = 0; i < m_PendingSaves.size(); ++i) {
    const PendingSave& save = m_PendingSaves.at(i);
    if (save.address == address && save.size == size && IsSameZoneName(save.zone, zoneName)) {
      LogError(QStringLiteral("Memory not saved to %1: address %2 could not be read")
                 .arg(save.path, FormatHex(address, 8, true, false)));
      m_PendingSaves.removeAt(i);
      return;
    }
  }
  if (m_PendingRead.Active && m_PendingRead.Block.address == address && m_PendingRead.Block.size == size)
    m_PendingRead.Active = false;
  m_ReadPending = false;
}
