/*
 * Builds the disassembly window's widgets, ties them to the row table and the shared paint hooks,
 * and handles fonts, sizing, emptiness, stepping and export. Construction runs in a fixed order:
 * widgets, connections, icons, then actions, since each later step uses what an earlier one made.
 * A font change measures line height and character width anew, and the visible row count, the side
 * bar's row height and the icon size all follow from them. Whether the window counts as empty
 * depends on the row table while connected and on the program image otherwise. Stepping, the shown
 * address and export are static, so callers need no window.
 */
#include "ui/source/DisassemblyWindow.h"

#include "core/MessageOutput.h"
#include "core/ui/Fonts.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreCodeItems.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/DisasmExportDialog.h"
#include "ui/source/SideBar.h"
#include "ui/trace/CodeViewHooks.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

namespace {
// The work timer is single shot, so this is the pause before one pass, and each further pass needs
// a new start.
constexpr int kWorkTimerMs = 10;
}  // namespace

CDisassemblyWindow* CDisassemblyWindow::Instance(QWidget* parent)
{
  // The constructor is private. The registry can still make the window because this lambda belongs
  // to a member function and may call it.
  return CWindowRegistry::Instance<CDisassemblyWindow>(parent, [](QWidget* p) { return new CDisassemblyWindow(p); });
}

bool CDisassemblyWindow::Exists()
{
  return CWindowRegistry::Exists<CDisassemblyWindow>();
}

CDisassemblyWindow::CDisassemblyWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Disassembly"))
{
  SetupUi();
  InitWidgetConnections();
  // Needs the line height that ApplyFont measured during SetupUi, because the icon size is derived
  // from it.
  ReloadSidebarIcons();
  SetupCommands();
  // The trace windows paint rows, tool tips and markers as this window does.
  CodeViewHooks::Install(
    [this](QPainter* painter, QRect& rect, U32 addr, bool singleColor, bool showEncodings, bool alignComment,
           int alpha) { return PaintTextRow(painter, rect, addr, singleColor, showEncodings, alignComment, alpha); },
    [this](QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips, const QString& text) {
      return ShowTooltip(pos, xOffset, charWidth, showEncodings, commentTips, text);
    },
    [this](U32 marker) { return sideBar->GetScaledIcon(marker); });
}

CDisassemblyWindow::~CDisassemblyWindow()
{
  // The installed callbacks capture this window, so they have to go before its members and child
  // widgets do.
  CodeViewHooks::Uninstall();
  SaveSettings();
  CWindowRegistry::Leave(this);
}

void CDisassemblyWindow::SetupUi()
{
  // The window framework gives the dock its title.
  setWindowTitle(QString());
  setFocusPolicy(Qt::StrongFocus);
  // Qt then emits customContextMenuRequested instead of handling the click itself. SetupCommands
  // connects that signal for the window, the side bar and the editor.
  setContextMenuPolicy(Qt::CustomContextMenu);
  centralwidget = new QWidget(this);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  gridLayoutMain = new QGridLayout(centralwidget);
  gridLayoutMain->setObjectName(QStringLiteral("gridLayout"));
  gridLayoutMain->setSpacing(0);
  gridLayoutMain->setContentsMargins(0, 0, 0, 0);

  frame = new QFrame(centralwidget);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  horizontalLayout_2 = new QHBoxLayout(frame);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

  sideBar = new CSideBar(frame);
  sideBar->setObjectName(QStringLiteral("sideBar"));
  sideBar->setMinimumWidth(20);
  sideBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  sideBar->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_2->addWidget(sideBar);

  textEditor = new QPlainTextEdit(frame);
  textEditor->setObjectName(QStringLiteral("textEditor"));
  textEditor->setMouseTracking(true);
  // Mouse moves over the text reach the viewport, not the editor, and without tracking they arrive
  // only while a button is held. Tool tips need the others too.
  textEditor->viewport()->setMouseTracking(true);
  textEditor->setFocusPolicy(Qt::StrongFocus);
  textEditor->setFrameShape(QFrame::NoFrame);
  // The editor is only a canvas for the visible rows, so its own bars would know nothing of the
  // table. The separate scrollBar and scrollBarH take their place.
  textEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEditor->setUndoRedoEnabled(false);
  textEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Qt's own text selection stays off. The window keeps its block selection in m_selAnchor and
  // m_selCursor.
  textEditor->setTextInteractionFlags(Qt::NoTextInteraction);
  textEditor->document()->setDocumentMargin(2);
  textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  // Every changed pixel is painted here, so Qt need not clear first.
  textEditor->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalLayout_2->addWidget(textEditor);
  gridLayoutMain->addWidget(frame, 0, 0);

  scrollBar = new QScrollBar(Qt::Vertical, centralwidget);
  scrollBar->setObjectName(QStringLiteral("scrollBar"));
  scrollBar->setFocusPolicy(Qt::NoFocus);
  // Unbounded until the first rows arrive.
  scrollBar->setRange(-2147483647, 2147483647);
  gridLayoutMain->addWidget(scrollBar, 0, 1);

  frameHorizScrollBar = new QFrame(centralwidget);
  frameHorizScrollBar->setObjectName(QStringLiteral("frameHorizScrollBar"));
  frameHorizScrollBar->setAutoFillBackground(true);
  frameHorizScrollBar->setFrameShape(QFrame::NoFrame);
  horizontalLayoutH = new QHBoxLayout(frameHorizScrollBar);
  horizontalLayoutH->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayoutH->setSpacing(0);
  // Both bars meet at the corner.
  horizontalLayoutH->setContentsMargins(0, 0, scrollBar->sizeHint().width(), 0);
  scrollBarH = new QScrollBar(Qt::Horizontal, frameHorizScrollBar);
  scrollBarH->setObjectName(QStringLiteral("scrollBarH"));
  scrollBarH->setMaximum(0);
  scrollBarH->setFocusPolicy(Qt::NoFocus);
  horizontalLayoutH->addWidget(scrollBarH);
  gridLayoutMain->addWidget(frameHorizScrollBar, 1, 0, 1, 2);
  frameHorizScrollBar->setVisible(false);
  setCentralWidget(centralwidget);

  m_workTimer = new QTimer(this);
  m_workTimer->setSingleShot(true);
  m_workTimer->setInterval(kWorkTimerMs);

  m_callSiteFlags.assign(10000, false);
  // Comes after the side bar and the editor are made, because ApplyFont sets values on both and
  // reads the viewport's height.
  ApplyFont(GetFont(FONT_ASM_CODE));
  // Focus given to the window lands in the editor, whose event filter sees the keys.
  setFocusProxy(textEditor);
}

void CDisassemblyWindow::InitWidgetConnections()
{
  connect(m_workTimer, &QTimer::timeout, this, &CDisassemblyWindow::OnDoWorkTimerTimeout);
  // Setting the bar's value from code does not emit actionTriggered, so a bar updated to match the
  // view does not scroll the view again.
  connect(scrollBar, &QScrollBar::actionTriggered, this, &CDisassemblyWindow::OnVertScrollbarActionTriggered);
  connect(scrollBarH, &QScrollBar::actionTriggered, this, &CDisassemblyWindow::OnHorizScrollbarActionTriggered);
  connect(sideBar, &CSideBar::MouseClicked, this, &CDisassemblyWindow::OnSidebarClicked);
  connect(sideBar, &CSideBar::SizeChanged, this, &CDisassemblyWindow::ScheduleRepaintAll);
  textEditor->installEventFilter(this);
  // Both objects need the filter: key events go to the editor, while paint and mouse events go to
  // its viewport.
  textEditor->viewport()->installEventFilter(this);
  // The framework shows the rows, or the empty-window text, only on
  // ContentChanged: the first range after an empty table must say so.
  m_rows.SetRangeArrivedHandler([this](bool wasEmpty) {
    // Works out what the window was showing before this range. Connected, that depends on whether
    // the table was empty; disconnected, on the program image, which a new range does not change.
    // A hidden central widget counts as empty too. For example, connected with a core loaded, the
    // first range has wasEmpty true and IsEmpty now false, so the signal goes out; the next range
    // finds false on both sides and stays quiet.
    const bool emptyBefore =
      (CDevice::Instance()->Connected.load() ? !Core::IsInitialised() || wasEmpty : IsEmpty()) ||
      centralWidget()->isHidden();
    if (IsEmpty() != emptyBefore)
      emit ContentChanged();
  });
}

void CDisassemblyWindow::ApplyFont(const QFont& font)
{
  QFont f(font);
  // Every character then advances by the width of "0".
  f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::ForceIntegerMetrics));
  textEditor->setFont(f);
  const QFontMetrics metrics(f);
  // At least 1, so that a font with odd metrics cannot lead to a division by zero or to rows
  // without height.
  m_lineHeight = std::max(metrics.height(), 1);
  m_charWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
  sideBar->SetRowHeight(static_cast<U32>(m_lineHeight));
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
}

void CDisassemblyWindow::ReloadSidebarIcons()
{
  sideBar->LoadIcons();
  // The icons stay 5 below the line height: a line of 18 pixels asks for 13. This has to run again
  // after each ApplyFont.
  sideBar->ScaleIcons(m_lineHeight - 5);
}

int CDisassemblyWindow::GetVisibleRowCount() const
{
  // The rows that fit, the last one possibly cut.
  const int height = textEditor->viewport()->height();
  // A viewport 400 pixels high with 18-pixel lines gives 22 + 1 = 23 rows. An exact fit, such as
  // 396 pixels, also gives 23, so the count may include one row that is just out of sight.
  return m_lineHeight > 0 ? height / m_lineHeight + 1 : 1;
}

void CDisassemblyWindow::SetFont(int fontId, QFont& font)
{
  // Other fonts do not concern this window. For the code font, ApplyFont must run first, because
  // the icons and the horizontal bar depend on the new metrics.
  if (fontId != FONT_ASM_CODE)
    return;
  ApplyFont(font);
  ReloadSidebarIcons();
  UpdateHorizScrollBar();
  Repaint();
}

void CDisassemblyWindow::SetColor(int colorId, QColor& color)
{
  // The colour's id makes no difference: each change reloads the icons and repaints the whole
  // window.
  Q_UNUSED(colorId);
  Q_UNUSED(color);
  ReloadSidebarIcons();
  Repaint();
}

void CDisassemblyWindow::SetActive(bool active)
{
  sideBar->SetActive(active);
  ReloadSidebarIcons();
  Repaint();
  CWindow::SetActive(active);
}

void CDisassemblyWindow::OnSizeChanged(int w, int h)
{
  CWindow::OnSizeChanged(w, h);
  // The table learns the new row count before the scroll bars and the side bar are brought up to
  // date.
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  UpdateVertScrollBar();
  UpdateHorizScrollBar();
  UpdateSidebar();
  Repaint();
}

void CDisassemblyWindow::OnVisibilityChanged(bool visible)
{
  if (visible)
    Repaint();
  CWindow::OnVisibilityChanged(visible);
}

void CDisassemblyWindow::OnFocusChanged(bool hasFocus)
{
  CWindow::OnFocusChanged(hasFocus);
  if (hasFocus) {
    textEditor->setFocus();
    Repaint();
  }
}

bool CDisassemblyWindow::IsEmpty() const
{
  if (!Core::IsInitialised())
    return true;
  // Rows count only while connected. Otherwise the program image decides, and a GetImage result of
  // 0 means there is nothing to show; the regions and bounds it fills in are not used here.
  if (CDevice::Instance()->Connected.load())
    return m_rows.IsEmpty();
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  return Core::GetImage(&regions, &lowest, &highestEnd) == 0;
}

QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  Q_UNUSED(state);
  if (Core::IsInitialised())
    return QStringLiteral("No program data");
  return QStringLiteral("Target core support plugin not loaded");
}

void CDisassemblyWindow::SetShownAddress(U64 address)
{
  Core::SetShownAddress(address);
}

U64 CDisassemblyWindow::GetShownAddress()
{
  return Core::GetShownAddress();
}

U32 CDisassemblyWindow::StepInstAsync()
{
  return CDevice::Instance()->StepInstAsync();
}

U32 CDisassemblyWindow::StepOverInstAsync()
{
  CDevice* device = CDevice::Instance();
  const U32 pc = static_cast<U32>(device->ExecState.PC.load());
  // Zeroed, so that if neither the cache nor the analysis fills it in, length stays 0 and the step
  // below is a plain one.
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, pc) != 0)
    Core::AnalyzeInstAt(pc, &info);
  // A 4-byte call at 0x100 runs to 0x104. The length test matters, since with length 0 the target
  // would be told to run to the address it already stands on.
  if (info.length > 0 && (info.flags & CORE_INST_CALL))
    return device->RunToAsync(pc + static_cast<U32>(info.length));
  return device->StepInstAsync();
}

bool CDisassemblyWindow::ExportDataFile(const QString& path)
{
  // The dialog is never shown here; it only lends its export code and a parent.
  CDisassemblyExportDialog dialog(FindMainWindow());
  return dialog.ExportAssemblyCode(path);
}

QString CDisassemblyWindow::OnActionExportTriggered(QWidget* parent)
{
  CDisassemblyExportDialog dialog(parent ? parent : FindMainWindow());
  // Asked first, because Instance would otherwise create a window just to read a range from it.
  if (Exists()) {
    const CDisassemblyRows& rows = Instance()->Rows();
    const I64 top = rows.GetRowAddr(rows.TopRow);
    // With TopRow 10 and 23 visible rows this reads row 33, the one after the rows counted as
    // visible.
    const I64 bottom = rows.GetRowAddr(rows.TopRow + Instance()->GetVisibleRowCount());
    dialog.SetAddrRange(static_cast<U32>(top), static_cast<U32>(bottom));
    const I64 selected = rows.GetRowAddr(rows.SelectedRow);
    // A negative address means no row is selected, and the dialog then keeps its own choice of
    // function.
    if (selected >= 0) {
      const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(selected), true);
      if (function)
        dialog.SelectFunction(ElfApi::GetSymName(function, 2));
    }
  }
  dialog.exec();
  return dialog.GetResult() == 1 ? dialog.GetFilePath() : QString();
}

void CDisassemblyWindow::OnActionExportTriggered()
{
  OnActionExportTriggered(FindMainWindow());
}
