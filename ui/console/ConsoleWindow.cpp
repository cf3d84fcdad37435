/*
 * Shows the texts posted to the console ring, with their time stamps in a sidebar, and runs the
 * commands typed below them. A posted text calls WakeConsole, which starts a single-shot timer
 * through Update; when it fires, OnUpdateTimerTimeout takes a limited number of entries and
 * ShowEntry appends each to the editor, the log file and the sidebar. The timer is started again
 * until a pass finds nothing. Keys in the command line arrive through the event filter, which
 * serves the history and passes an entered line on for execution. Sidebar and editor are separate
 * documents kept side by side by linked scroll bars.
 */
#include "ui/console/ConsoleWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Delay between a wake and its drain, and between drains: about ten timed drains a second at most.
constexpr int kUpdateIntervalMs = 100;

// Handed out as a function, not as a colour, so the preference is looked up at each call and a
// change needs no new registration.
QRgb ErrorColor()
{
  return GetSystemColor(int(GetColorPrefValue(COLOR_LOGGING_ERROR)));
}

// Registered by address, so it has to live as long as the program may print; a local object would
// not do.
const ConsoleOutput kConsoleOutput = {CConsoleText::PostText, CConsoleText::Print, ErrorColor};

// A text posted wakes the console there is; without one it waits in the
// ring until the main window makes the console, whose first drain shows it.
void WakeConsole()
{
  // Instance is given a maker for the window, so Exists is asked first: posting a text must not be
  // what creates the console.
  if (CConsoleWindow::Exists())
    CConsoleWindow::Instance()->Update(0);
}

// Undo is off so that the growing text keeps no undo history. Without wrapping a line of text
// takes one row, which the sidebar needs to stay level with the editor. Context menu requests are
// left to the parent, so the window handles them in one place.
QPlainTextEdit* MakeEditor(QWidget* parent, const char* name)
{
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(name);
  editor->setFrameShape(QFrame::NoFrame);
  editor->setReadOnly(true);
  editor->setUndoRedoEnabled(false);
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor->setContextMenuPolicy(Qt::NoContextMenu);
  return editor;
}

}  // namespace

CConsoleWindow* CConsoleWindow::Instance(QWidget* parent)
{
  // The registry decides between an existing window and a new one; the lambda is its means to make
  // one.
  return CWindowRegistry::Instance<CConsoleWindow>(parent, [](QWidget* p) { return new CConsoleWindow(p); });
}

bool CConsoleWindow::Exists()
{
  return CWindowRegistry::Exists<CConsoleWindow>();
}

CConsoleWindow::CConsoleWindow(QWidget* parent) : CWindow(parent)
{
  StartClocks();
  // Comes before the rest, which uses the actions, editors and frames made there.
  BuildForm();
  LinkWindowActions(this);
  setWindowTitle(QString());
  setFocusProxy(m_Editor);
  // The session's record outlives a disconnect and a hidden dock.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Window.Clear empties it.
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  addAction(actionWinClear);
  addAction(m_HelpAction);
  addAction(m_SidebarAction);
  m_Editor->setFont(GetFont(FONT_CONSOLE));
  m_Sidebar->setFont(GetFont(FONT_CONSOLE));
  // Stays hidden until UpdateScrollbarFrame finds a text wider than the editor.
  m_ScrollbarFrame->hide();

  m_UpdateTimer = new QTimer(this);
  m_UpdateTimer->setObjectName("updateTimer");
  // Single shot, so an idle console has no timer running; a drain that showed something starts it
  // again.
  m_UpdateTimer->setSingleShot(true);
  m_UpdateTimer->setInterval(kUpdateIntervalMs);
  connect(m_UpdateTimer, &QTimer::timeout, this, &CConsoleWindow::OnUpdateTimerTimeout);

  SetSidebarVisible(GetPrefValue(PREF_SHOW_TIMESTAMPS_CONSOLE) != 0);
  // Texts posted before the window existed wait in the ring: keep them and
  // show them at the first drain.
  QTimer::singleShot(0, this, [this] { Update(0); });
  // From now on message output reaches the console.
  SetConsoleOutput(&kConsoleOutput);
  // Hooked up last, since a text posted from here on may call Update, which needs m_UpdateTimer.
  CConsoleText::SetWindowWake(WakeConsole);
}

CConsoleWindow::~CConsoleWindow()
{
  // Leaves the registry first; otherwise Exists would still count this window and the hooks below
  // would never be removed.
  CWindowRegistry::Leave(this);
  // Another console (a second main window's) goes on hearing the ring.
  if (!Exists()) {
    // Posts after this find no wake function and do not reach for a window that is gone.
    CConsoleText::SetWindowWake(nullptr);
    SetConsoleOutput(nullptr);
  }
  CloseOutputFile(OUTPUT_FILE_CONSOLE_LOG);
}

void CConsoleWindow::BuildForm()
{
  setObjectName("ConsoleWindow");
  resize(504, 191);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::CustomContextMenu);

  m_HelpAction = new QAction(GetIcon(QStringLiteral("quill-help.png")), tr("&List Commands"), this);
  m_HelpAction->setObjectName("actionConsoleHelp");
  m_HelpAction->setToolTip(tr("List Commands"));
  m_HelpAction->setStatusTip(tr("Display Command List"));
  m_SidebarAction = new QAction(tr("Ti&meStamps"), this);
  m_SidebarAction->setObjectName("actionConsoleShowSidebar");
  m_SidebarAction->setCheckable(true);
  m_SidebarAction->setToolTip(tr("Show TimeStamps"));
  m_SidebarAction->setStatusTip(tr("Display Command List"));
  connect(m_HelpAction, &QAction::triggered, this, &CConsoleWindow::OnActionHelpTriggered);
  // Connected to triggered, not toggled, so that setChecked in UpdateActions does not write the
  // preference back.
  connect(m_SidebarAction, &QAction::triggered, this, &CConsoleWindow::OnActionShowSidebarTriggered);

  auto* central = new QWidget(this);
  central->setObjectName("centralwidget");
  auto* vertical = new QVBoxLayout(central);
  vertical->setObjectName("verticalLayout");
  vertical->setSpacing(0);
  vertical->setContentsMargins(0, 0, 0, 0);

  auto* editors = new QFrame(central);
  editors->setObjectName("frameEditors");
  editors->setFrameShape(QFrame::NoFrame);
  auto* editorsLayout = new QHBoxLayout(editors);
  editorsLayout->setObjectName("horizontalLayout_2");
  editorsLayout->setSpacing(0);
  editorsLayout->setContentsMargins(0, 0, 0, 0);
  m_Sidebar = MakeEditor(editors, "textEditorTS");
  // The sidebar has no bar of its own to show, but its hidden one still carries the position and
  // is linked to the editor's below.
  m_Sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_Sidebar->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
  m_SidebarLine = new QFrame(editors);
  m_SidebarLine->setObjectName("lineTS");
  m_SidebarLine->setFrameShape(QFrame::VLine);
  m_Editor = MakeEditor(editors, "textEditor");
  m_Editor->setFocusPolicy(Qt::StrongFocus);
  m_Editor->viewport()->setCursor(Qt::ArrowCursor);
  editorsLayout->addWidget(m_Sidebar);
  editorsLayout->addWidget(m_SidebarLine);
  editorsLayout->addWidget(m_Editor);

  // The editor's horizontal scroll bar sits below both editors, beside a
  // corner widget under the vertical one.
  m_ScrollbarFrame = new QFrame(central);
  m_ScrollbarFrame->setObjectName("frameScrollbar");
  m_ScrollbarFrame->setBackgroundRole(QPalette::Light);
  auto* scrollLayout = new QHBoxLayout(m_ScrollbarFrame);
  scrollLayout->setObjectName("layoutScrollbar");
  scrollLayout->setSpacing(0);
  scrollLayout->setContentsMargins(0, 0, 0, 0);
  auto* scrollBar = new QScrollBar(Qt::Horizontal, m_ScrollbarFrame);
  // The editor's own bar is never shown, yet it keeps the range and position, which the visible
  // bar mirrors. The links go both ways without looping, because setValue with an unchanged value
  // emits nothing.
  QScrollBar* editorBar = m_Editor->horizontalScrollBar();
  connect(editorBar, &QScrollBar::rangeChanged, scrollBar, &QScrollBar::setRange);
  connect(editorBar, &QScrollBar::valueChanged, scrollBar, &QScrollBar::setValue);
  connect(scrollBar, &QScrollBar::valueChanged, editorBar, &QScrollBar::setValue);
  m_CornerWidget = new QWidget(m_ScrollbarFrame);
  m_CornerWidget->setObjectName("cornerWidget");
  m_CornerWidget->setBackgroundRole(QPalette::Window);
  scrollLayout->addWidget(scrollBar);
  scrollLayout->addWidget(m_CornerWidget);

  auto* lineFrame = new QFrame(central);
  lineFrame->setObjectName("frameLineEdit");
  lineFrame->setFrameShape(QFrame::StyledPanel);
  lineFrame->setFrameShadow(QFrame::Sunken);
  lineFrame->setBackgroundRole(QPalette::Base);
  auto* lineLayout = new QHBoxLayout(lineFrame);
  lineLayout->setObjectName("horizontalLayout");
  lineLayout->setContentsMargins(3, 0, 0, 0);
  auto* arrow = new QLabel(lineFrame);
  arrow->setObjectName("labelArrow");
  arrow->setPixmap(GetPixmap(QStringLiteral("control-000-small.png"), true));
  m_LineEdit = new QLineEdit(lineFrame);
  m_LineEdit->setObjectName("lineEdit");
  m_LineEdit->setFrame(false);
  // Lets the window see the arrow and Enter keys before the line edit does.
  m_LineEdit->installEventFilter(this);
  lineLayout->addWidget(arrow);
  lineLayout->addWidget(m_LineEdit);

  vertical->addWidget(editors);
  vertical->addWidget(m_ScrollbarFrame);
  vertical->addWidget(lineFrame);
  setCentralWidget(central);

  // The two editors scroll together.
  QScrollBar* editorV = m_Editor->verticalScrollBar();
  QScrollBar* sidebarV = m_Sidebar->verticalScrollBar();
  connect(editorV, &QScrollBar::valueChanged, sidebarV, &QScrollBar::setValue);
  connect(sidebarV, &QScrollBar::valueChanged, editorV, &QScrollBar::setValue);
  // The width is measured on a few lines around the current position, so it has to be taken anew
  // after scrolling.
  connect(sidebarV, &QScrollBar::valueChanged, this, &CConsoleWindow::ResizeSidebarToOptWidth);

  connect(this, &QWidget::customContextMenuRequested, this, &CConsoleWindow::OnContextMenuRequested);
}

// Drains at once instead of waiting for the timer, until a pass leaves the text unchanged. With
// two full drains waiting, the third pass adds nothing and ends the loop.
QString CConsoleWindow::GetDrainedText()
{
  CConsoleWindow* console = Instance();
  QString text;
  do {
    text = console->GetText();
    console->OnUpdateTimerTimeout();
  } while (console->GetText() != text);
  return text;
}

QString CConsoleWindow::GetText() const
{
  return m_Editor->toPlainText();
}

QString CConsoleWindow::GetTimeStampText() const
{
  return m_Sidebar->toPlainText();
}

void CConsoleWindow::UpdateActions()
{
  // Read from the preference, which may have changed by another way than this action.
  m_SidebarAction->setChecked(GetPrefValue(PREF_SHOW_TIMESTAMPS_CONSOLE) != 0);
}

// A running timer keeps its time: texts posted more often than every 100 ms
// must not hold the drain back until the ring is full.
void CConsoleWindow::Update(U32)
{
  if (!m_UpdateTimer->isActive())
    m_UpdateTimer->start();
}

void CConsoleWindow::Clear()
{
  // Clears the unfinished command line as well as the output. The log file is left alone.
  m_LineEdit->clear();
  m_Editor->clear();
  m_Sidebar->clear();
  m_monospace = false;
  // Makes the next entry count as the first again, so the text does not begin with a blank line.
  m_empty = true;
  ResetRing();
  // The cleared editor has no horizontal range and no stamps, so these two calls hide the shared
  // bar and bring an active sidebar to width 0.
  UpdateScrollbarFrame();
  ResizeSidebarToOptWidth();
}

void CConsoleWindow::SetFont(int fontId, QFont&)
{
  // The font passed in is not used; both editors fetch the console font themselves, after a change
  // of the application font too.
  if (fontId != FONT_CONSOLE && fontId != FONT_APP)
    return;
  m_Editor->setFont(GetFont(FONT_CONSOLE));
  m_Sidebar->setFont(GetFont(FONT_CONSOLE));
}

void CConsoleWindow::SetLogFile(QString path)
{
  // An empty path ends the logging. Any other is converted to the system's file name encoding, as
  // the file layer takes a plain char string.
  if (path.isEmpty())
    CloseOutputFile(OUTPUT_FILE_CONSOLE_LOG);
  else
    OpenOutputFile(OUTPUT_FILE_CONSOLE_LOG, QFile::encodeName(path).constData());
}

void CConsoleWindow::SetPreference(int id, I64 value)
{
  if (id == PREF_SHOW_TIMESTAMPS_CONSOLE)
    SetSidebarVisible(value != 0);
}

void CConsoleWindow::SetSidebarVisible(bool visible)
{
  // The separating line goes with the sidebar, or it would stand alone at the editor's left edge.
  m_Sidebar->setVisible(visible);
  m_SidebarLine->setVisible(visible);
  if (visible)
    ResizeSidebarToOptWidth();
}

void CConsoleWindow::ResizeSidebarToOptWidth()
{
  // With the preference off nothing is measured, so the preference has to be set before the
  // sidebar is shown.
  if (!m_Sidebar || GetPrefValue(PREF_SHOW_TIMESTAMPS_CONSOLE) == 0)
    return;
  if (m_Editor->document()->isEmpty()) {
    m_Sidebar->setFixedWidth(0);
    return;
  }
  const int h = GetLineHeight(FONT_CONSOLE);
  const int first = h ? m_Editor->verticalScrollBar()->value() / h : 0;
  const int visible = h ? m_Editor->height() / h : 0;
  int width = 0;
  // At most three stamps are measured, so the cost does not grow with the length of the session. A
  // number without a line, such as -1 when first and visible are both 0, gives an invalid block
  // and is passed over.
  for (int line : {first, first + visible - 1, first + visible - 2}) {
    const QTextBlock block = m_Sidebar->document()->findBlockByNumber(line);
    if (block.isValid())
      width = qMax(width, GetTextWidth(FONT_CONSOLE, block.text()));
  }
  m_Sidebar->setFixedWidth(width + 10);
}

QPoint CConsoleWindow::GetContextMenuPos(int reason) const
{
  // Reason 0 is the mouse in Qt's numbering, so the menu opens at the pointer. For other reasons
  // it opens at the text cursor of the part that has the focus, or at the window's corner when
  // none has.
  if (reason == 0)
    return mapFromGlobal(QCursor::pos());
  for (QPlainTextEdit* editor : {m_Editor, m_Sidebar}) {
    if (editor->hasFocus())
      return editor->viewport()->mapTo(this, editor->cursorRect().center());
  }
  if (m_LineEdit->hasFocus())
    return m_LineEdit->mapTo(this, m_LineEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
  return QPoint();
}

bool CConsoleWindow::eventFilter(QObject* watched, QEvent* event)
{
  // The key is only looked at here; the event still goes on to the base class filter.
  if (watched == m_LineEdit && event->type() == QEvent::KeyPress)
    OnInputFieldKeyPressed(static_cast<QKeyEvent*>(event));
  return CWindow::eventFilter(watched, event);
}

void CConsoleWindow::OnInputFieldKeyPressed(QKeyEvent* event)
{
  // The newest command is at index 0, and -1 means that no browsing has begun.
  const int count = m_history.size();
  switch (event->key()) {
  case Qt::Key_Up:
    if (count == 0)
      return;
    // Up goes to older commands and wraps: with three entries the index runs from -1 to 0, 1, 2
    // and back to 0.
    m_historyIndex = (m_historyIndex >= 0 && m_historyIndex <= count - 2) ? m_historyIndex + 1 : 0;
    m_LineEdit->setText(m_history[m_historyIndex]);
    break;
  case Qt::Key_Down:
    if (count == 0)
      return;
    // Down goes the other way: with three entries it runs from -1 to 2, 1, 0 and then to 2 again.
    m_historyIndex = (m_historyIndex < 1 || m_historyIndex > count) ? count - 1 : m_historyIndex - 1;
    m_LineEdit->setText(m_history[m_historyIndex]);
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    OnCommandEntered(m_LineEdit->text());
    break;
  default:
    break;
  }
}

void CConsoleWindow::OnCommandEntered(QString text)
{
  // The next Up starts from the newest command again.
  m_historyIndex = -1;
  // A command already in the history keeps its old place and is not moved to the front.
  if (!m_history.contains(text))
    m_history.prepend(text);
  // The text was passed by value, so it survives clearing the field, which is empty again before
  // the command runs.
  m_LineEdit->clear();
  if (!text.isEmpty())
    ExecuteCommand(text);
  else
    Print(QStringLiteral(" "), Qt::transparent, 0);
}

void CConsoleWindow::OnContextMenuRequested(QPoint pos)
{
  UpdateActions();
  const QPoint global = mapToGlobal(pos);
  // The position is relative to the window, so it goes through global coordinates to be tested
  // against each editor's viewport. A click that hits neither opens no menu here.
  if (m_Editor->viewport()->rect().contains(m_Editor->viewport()->mapFromGlobal(global))) {
    QMenu* menu = m_Editor->createStandardContextMenu();
    menu->addAction(actionWinClear);
    menu->addSeparator();
    menu->addAction(m_HelpAction);
    menu->addSeparator();
    menu->addAction(m_SidebarAction);
    menu->exec(global);
    // The standard menu belongs to the caller. The actions added to it do not belong to the menu
    // and outlive it.
    delete menu;
  } else if (m_Sidebar->isVisible() &&
             m_Sidebar->viewport()->rect().contains(m_Sidebar->viewport()->mapFromGlobal(global))) {
    QMenu menu;
    menu.addAction(m_SidebarAction);
    menu.exec(global);
  }
}

void CConsoleWindow::OnActionHelpTriggered()
{
  TriggerCommand(kHelpCommands);
}

void CConsoleWindow::OnActionShowSidebarTriggered()
{
  // The preference goes first, because SetSidebarVisible measures the width only when the
  // preference is on.
  PerformEditPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, m_SidebarAction->isChecked() ? 1 : 0, false, true);
  SetSidebarVisible(m_SidebarAction->isChecked());
}

void CConsoleWindow::ShowEntry(const ConsoleText& entry)
{
  // A cursor of its own on the document leaves the editor's visible cursor where it is while text
  // is appended.
  QTextCursor cursor(m_Editor->document());
  cursor.movePosition(QTextCursor::End);
  m_monospace = entry.monospace;
  const QFont font = m_monospace ? GetMonospaceFont(GetFont(FONT_CONSOLE)) : GetFont(FONT_CONSOLE);
  QTextCharFormat format;
  format.setForeground(entry.colour);
  format.setFont(font);
  const bool first = m_empty;
  m_empty = false;
  // The break goes before an entry, not after it, so the text has no empty last line. An entry
  // without newParagraph continues the current line.
  if (entry.newParagraph && !first)
    cursor.insertBlock();
  cursor.insertText(entry.text, format);
  // The log has the line end after the text instead: two paragraphs a and b are stored as a, line
  // end, b, line end.
  const QString logged = entry.newParagraph ? entry.text + '\n' : entry.text;
  WriteOutputFile(OUTPUT_FILE_CONSOLE_LOG, logged.toUtf8());

  // An entry with a lineCount of 3 gets the same stamp three times on lines of its own, so each of
  // its lines has one beside it.
  QStringList stamps;
  const QString stamp = FormatTime(U64(entry.timeStamp), false, false, true);
  for (U32 i = 0; i < entry.lineCount; ++i)
    stamps.append(stamp);
  QTextCursor sideCursor(m_Sidebar->document());
  sideCursor.movePosition(QTextCursor::End);
  if (!first)
    sideCursor.insertBlock();
  sideCursor.insertText(stamps.join('\n'));
}

void CConsoleWindow::UpdateScrollbarFrame()
{
  const QScrollBar* bar = m_Editor->horizontalScrollBar();
  // A text that fits gives an empty range, such as 0 to 0, and the shared bar disappears with its
  // frame.
  const bool hasRange = bar->maximum() > bar->minimum();
  m_ScrollbarFrame->setVisible(hasRange);
  if (hasRange) {
    // The square takes up the room under the vertical bar, so that the shared bar ends where the
    // text does; without a vertical bar it is hidden.
    const int side = bar->sizeHint().height();
    m_CornerWidget->setFixedSize(side, side);
    m_CornerWidget->setVisible(m_Editor->verticalScrollBar()->isVisible());
  }
}

void CConsoleWindow::OnUpdateTimerTimeout()
{
  int shown = 0;
  ConsoleText entry;
  // The limit keeps a flood of texts from blocking the GUI. It is tested before TakeEntry, as an
  // entry taken after the limit would be lost.
  while (shown < int(ENTRIES_PER_DRAIN) && TakeEntry(entry)) {
    ShowEntry(entry);
    ++shown;
  }
  // An empty pass ends the chain of drains and leaves the view where the user scrolled it; the
  // next posted text starts the timer again.
  if (shown == 0)
    return;
  ResizeSidebarToOptWidth();
  // Follows the newest text, but from the start of its line, so a long last line does not leave
  // the view scrolled to the right.
  m_Editor->moveCursor(QTextCursor::End);
  m_Editor->moveCursor(QTextCursor::StartOfLine);
  m_Editor->horizontalScrollBar()->setValue(0);
  UpdateScrollbarFrame();
  // Started even when fewer entries than the limit were shown: texts may have arrived meanwhile,
  // and the next empty pass stops it.
  m_UpdateTimer->start();
}
