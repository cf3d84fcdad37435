/*
 * Shows the terminal's output and takes its input. The text itself belongs to CTerminalText:
 * adding or clearing goes there first, and the editor follows through the signals Added and
 * Cleared. Check marks work in a similar loop, as a triggered action writes a preference or switch
 * and UpdateActions reads the stored values back into the marks. Keys typed in the input line are
 * seen first by an event filter. The constructor needs its order: text, channels, widgets, then
 * the connections between them.
 */
#include "ui/dialogs/TerminalWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/ConsoleCommandLine.h"
#include "core/PrefValues.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/dialogs/model/TerminalChannels.h"
#include "ui/dialogs/model/TerminalText.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The choices of PREF_TERMINAL_EOL_FORMAT, in value order.
const char* const kEndOfLineNames[] = {"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"};

}  // namespace

// The lambda is the factory the registry is given for making the window; the destructor takes the
// window out again with Leave.
CTerminalWindow* CTerminalWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CTerminalWindow>(parent, [](QWidget* p) { return new CTerminalWindow(p); });
}

bool CTerminalWindow::Exists()
{
  return CWindowRegistry::Exists<CTerminalWindow>();
}

CTerminalWindow::CTerminalWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Terminal"))
{
  m_text = new CTerminalText(this);
  // Takes the text by reference, so m_text has to exist first.
  m_channels = new CTerminalChannels(*m_text, this);
  m_channels->SetOpenQuery([this] { return IsOpen(); });
  SetupUi();
  LinkWindowActions(this);
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  // Clears the window flag, so that the window is embedded as a plain child widget instead of
  // standing on its own.
  setWindowFlags(Qt::WindowFlags());
  // Focus given to this window lands in the output, whereas focus given to its dock lands in the
  // input line.
  setFocusProxy(textEditor);
  // Focus given to the dock goes to the input line.
  if (auto* dock = qobject_cast<CDockWindow*>(parentWidget()))
    dock->setFocusProxy(lineEdit);
  textEditor->setFont(GetFont(FONT_APP_MONO));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Their shortcuts work inside the window.
  addAction(actionWinClear);
  addActions({actionTerminalEnableSWO, actionTerminalEnableSemi, actionTerminalEnableQMX, actionTerminalClearOnReset,
              actionTerminalZeroTermInput, actionTerminalEchoInput});
  InitConnections();
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Replaces the marks preset in SetupUi by the stored preferences.
  UpdateActions();
}

CTerminalWindow::~CTerminalWindow()
{
  // The channels outlive the window's widgets a little: they ask no more.
  m_channels->SetOpenQuery(nullptr);
  CWindowRegistry::Leave(this);
}

void CTerminalWindow::SetupUi()
{
  resize(450, 212);
  setFocusPolicy(Qt::StrongFocus);
  actionTerminalEnableSWO = MakeFormAction(this, "actionTerminalEnableSWO");
  actionTerminalEnableSemi = MakeFormAction(this, "actionTerminalEnableSemi");
  actionTerminalEnableQMX = MakeFormAction(this, "actionTerminalEnableQMX");
  actionTerminalClearOnReset = MakeFormAction(this, "actionTerminalClearOnReset");
  actionTerminalZeroTermInput = MakeFormAction(this, "actionTerminalZeroTermInput");
  actionTerminalEchoInput = MakeFormAction(this, "actionTerminalEchoInput");
  SetFormActionTexts({
    {actionTerminalEnableSWO, "Capture S&WO", "Capture SWO Data", nullptr, ""},
    {actionTerminalEnableSemi, "Capture &Semihosting IO", "Handle Semihosting IO Requests", nullptr, ""},
    {actionTerminalEnableQMX, "Capture Q&MX", "Capture Output via QMX", nullptr, ""},
    {actionTerminalClearOnReset, "Clear On &Reset", "Clear On Reset", nullptr, ""},
    {actionTerminalZeroTermInput, "&Zero-Terminate Input", "Zero-Terminate Input", nullptr, ""},
    {actionTerminalEchoInput, "&Echo Input", "Echo Input", nullptr, ""},
  });
  // The slots read isChecked() to learn the new value, which needs checkable actions.
  for (QAction* action : {actionTerminalEnableSWO, actionTerminalEnableSemi, actionTerminalEnableQMX,
                          actionTerminalClearOnReset, actionTerminalZeroTermInput, actionTerminalEchoInput})
    action->setCheckable(true);
  actionTerminalEnableSWO->setChecked(true);
  actionTerminalEnableSemi->setChecked(true);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  textEditor = new QPlainTextEdit(central);
  textEditor->setObjectName(QStringLiteral("textEditor"));
  textEditor->setReadOnly(true);
  // Output is appended without end; an undo history would keep a record of each insertion.
  textEditor->setUndoRedoEnabled(false);
  textEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Comes after setReadOnly, which sets these flags itself and would undo the choice.
  textEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Makes the editor emit a signal in place of opening its own menu, so the window can show the
  // extended one.
  textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  textEditor->setFrameShape(QFrame::Box);
  layout->addWidget(textEditor);

  frameLineEdit = new QFrame(central);
  frameLineEdit->setObjectName(QStringLiteral("frameLineEdit"));
  frameLineEdit->setFrameShape(QFrame::StyledPanel);
  frameLineEdit->setFrameShadow(QFrame::Sunken);
  // The frame is painted like an edit field and the line edit has no frame, so the icon and the
  // input look like a single field.
  frameLineEdit->setBackgroundRole(QPalette::Base);
  frameLineEdit->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(frameLineEdit);
  row->setContentsMargins(3, 0, 0, 0);
  row->setSpacing(0);
  label = new QLabel(frameLineEdit);
  label->setObjectName(QStringLiteral("label"));
  label->setPixmap(GetPixmap(QStringLiteral("control-000-small.png"), true));
  row->addWidget(label);
  lineEdit = new QLineEdit(frameLineEdit);
  lineEdit->setObjectName(QStringLiteral("lineEdit"));
  lineEdit->setFrame(false);
  row->addWidget(lineEdit);
  layout->addWidget(frameLineEdit);
  setCentralWidget(central);
}

void CTerminalWindow::InitConnections()
{
  // Here and below, triggered comes from the user choosing an action and not from setChecked.
  // UpdateActions can therefore set the marks without writing preferences back.
  Connect(actionTerminalEnableSWO, SIGNAL(triggered()), this, SLOT(OnActionEnableSWOTriggered()));
  Connect(actionTerminalEnableSemi, SIGNAL(triggered()), this, SLOT(OnActionEnableSemihostingTriggered()));
  Connect(actionTerminalEnableQMX, SIGNAL(triggered()), this, SLOT(OnActionEnableQMXTriggered()));
  Connect(actionTerminalClearOnReset, SIGNAL(triggered()), this, SLOT(OnActionClearOnResetTriggered()));
  Connect(actionTerminalZeroTermInput, SIGNAL(triggered()), this, SLOT(OnActionZeroTermInputTriggered()));
  Connect(actionTerminalEchoInput, SIGNAL(triggered()), this, SLOT(OnActionEchoInputTriggered()));
  connect(m_text, &CTerminalText::Added, this, &CTerminalWindow::OnTextAdded);
  connect(m_text, &CTerminalText::Cleared, this, &CTerminalWindow::OnTextCleared);
  connect(m_channels, &CTerminalChannels::SwitchesChanged, this, &CTerminalWindow::UpdateActions);
  Connect(this, SIGNAL(TextEntered(QString)), this, SLOT(OnTextEntered(QString)));
  Connect(this, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(ShowContextMenu(QPoint)));
  // The editor reports a position of its own, while ShowContextMenu expects one in the window's
  // coordinates.
  connect(textEditor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowContextMenu(textEditor->mapTo(this, pos)); });
  // Only the input line's keys matter: the filter sits on it alone.
  lineEdit->installEventFilter(this);
}

bool CTerminalWindow::eventFilter(QObject* watched, QEvent* event)
{
  // The handler sees the key before the line edit does. The base class's result then decides
  // whether the key travels on to the line edit.
  if (watched == lineEdit && event->type() == QEvent::KeyPress)
    OnInputFieldKeyPressed(static_cast<QKeyEvent*>(event));
  return CWindow::eventFilter(watched, event);
}

QString CTerminalWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  // Only the halted state has a text of its own; the others use the base class's.
  if (state == DS_HALTED)
    return QStringLiteral("No terminal output");
  return CWindow::GetEmptyWindowText(state);
}

QString CTerminalWindow::GetText() const
{
  return m_text->Text();
}

U64 CTerminalWindow::GetCapturedBytes() const
{
  return m_text->CapturedBytes();
}

// ---- Output ----

void CTerminalWindow::Clear()
{
  // Touches no widget itself; the Cleared signal leads to OnTextCleared, which empties them.
  m_text->Clear();
}

// Also discards what is typed in the input line but not yet sent.
void CTerminalWindow::OnTextCleared()
{
  lineEdit->clear();
  textEditor->clear();
}

void CTerminalWindow::ClearSelection()
{
  // textCursor() returns a copy, so the change takes effect only through setTextCursor.
  QTextCursor cursor = textEditor->textCursor();
  cursor.clearSelection();
  textEditor->setTextCursor(cursor);
}

void CTerminalWindow::AddText(const QString& text)
{
  m_text->Add(text);
}

void CTerminalWindow::AddText(const char* text)
{
  // Null counts as an empty text. Latin-1 turns each byte into one character, so no byte sequence
  // is invalid.
  AddText(QString::fromLatin1(text ? text : ""));
}

void CTerminalWindow::AddErrorText(const QString& text)
{
  m_text->AddError(text);
}

void CTerminalWindow::OnTextAdded(const QString& shown)
{
  // Inserts at the end whatever the user has selected or clicked. insertText starts no new
  // paragraph, so output arriving in pieces, "ab" then "cd", continues the line as "abcd". Setting
  // the cursor afterwards drops a selection, and the view moves to the last line and the left
  // edge.
  QTextCursor cursor = textEditor->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  textEditor->setTextCursor(cursor);
  textEditor->verticalScrollBar()->setValue(textEditor->verticalScrollBar()->maximum());
  textEditor->horizontalScrollBar()->setValue(textEditor->horizontalScrollBar()->minimum());
}

void CTerminalWindow::SetLogFile(const QString& filePath)
{
  m_text->SetLogFile(filePath);
}

bool CTerminalWindow::IsEmpty() const
{
  return m_text->IsEmpty();
}

// ---- Preferences, fonts, actions ----

void CTerminalWindow::SetPreference(int id, I64 value)
{
  // Reacts to two preferences and ignores the rest. A change of control character output is also
  // announced in the terminal, as ordinary text.
  if (id == PREF_TERMINAL_NO_CONTROL_CHARS) {
    AddText(value != 0 ? QStringLiteral(">> Disabled output of control characters\n")
                       : QStringLiteral(">> Enabled output of control characters\n"));
    UpdateActions();
  } else if (id == PREF_TERMINAL_CLEAR_ON_RESET) {
    UpdateActions();
  }
}

void CTerminalWindow::SetFont(int fontId, QFont& font)
{
  // Other fonts do not concern the output, which uses the monospaced one.
  if (fontId == FONT_APP_MONO)
    textEditor->setFont(font);
}

void CTerminalWindow::SetSuppressControlCharacters(bool enabled)
{
  PerformEditPreference(PREF_TERMINAL_NO_CONTROL_CHARS, enabled ? 1 : 0, false, true);
  UpdateActions();
}

void CTerminalWindow::SetInputBoxFocus()
{
  lineEdit->setFocus();
}

void CTerminalWindow::UpdateActions()
{
  CWindow::UpdateActions();
  // A call made before SetupUi has created the actions stops here.
  if (!actionTerminalEnableSWO)
    return;
  // The trace source holds one value, so choosing a different source removes this mark.
  actionTerminalEnableSWO->setChecked(GetPrefValue(VAR_TRACE_SOURCE) == CTerminalChannels::kTraceSourceSWO);
  actionTerminalEnableQMX->setChecked(GetPrefValue(VAR_QMX_ENABLED) != 0);
  actionTerminalEnableSemi->setChecked(GetPrefValue(VAR_SEMIHOSTING_ENABLED) != 0);
  actionTerminalClearOnReset->setChecked(GetPrefValue(PREF_TERMINAL_CLEAR_ON_RESET) != 0);
  actionTerminalZeroTermInput->setChecked(GetPrefValue(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  actionTerminalEchoInput->setChecked(GetPrefValue(PREF_TERMINAL_ECHO_INPUT) != 0);
  // Runs after the base class's update, so these actions end up available and visible whatever
  // that did.
  for (QAction* action : {actionTerminalEnableSWO, actionTerminalEnableSemi, actionTerminalEnableQMX,
                          actionTerminalClearOnReset, actionTerminalZeroTermInput, actionTerminalEchoInput}) {
    SetActionAvailable(action, true);
    action->setVisible(true);
  }
}

void CTerminalWindow::OnActionClearOnResetTriggered()
{
  // Qt toggles a checkable action before it emits triggered, so isChecked() is already the state
  // the user wants.
  PerformEditPreference(PREF_TERMINAL_CLEAR_ON_RESET, actionTerminalClearOnReset->isChecked() ? 1 : 0, false, true);
}

void CTerminalWindow::OnActionEchoInputTriggered()
{
  PerformEditPreference(PREF_TERMINAL_ECHO_INPUT, actionTerminalEchoInput->isChecked() ? 1 : 0, false, true);
}

void CTerminalWindow::OnActionZeroTermInputTriggered()
{
  PerformEditPreference(PREF_TERMINAL_ZERO_TERM_INPUT, actionTerminalZeroTermInput->isChecked() ? 1 : 0, false, true);
}

void CTerminalWindow::OnEndOfLineMenuActionTriggered(QAction* action)
{
  if (action)
    PerformEditPreference(PREF_TERMINAL_EOL_FORMAT, action->data().toInt(), false, true);
}

void CTerminalWindow::OnSysVarChanged(int, I64) {}

void CTerminalWindow::OnProjectFileOpened(QString)
{
  UpdateActions();
}

void CTerminalWindow::OnFocusChanged(bool hasFocus)
{
  // Runs on gaining focus as well as on losing it, so a selection in the output survives neither.
  ClearSelection();
  CWindow::OnFocusChanged(hasFocus);
}

// ---- Context menu ----

QPoint CTerminalWindow::GetContextMenuPos(int reason) const
{
  // Reason 0 places the menu at the mouse pointer. For other reasons it opens at the text cursor
  // of whichever field has the focus, or at the window's corner if neither has it.
  if (reason == 0)
    return mapFromGlobal(QCursor::pos());
  // cursorRect() is relative to the viewport, not to the editor, hence the mapping from there.
  if (textEditor->hasFocus())
    return textEditor->viewport()->mapTo(this, textEditor->cursorRect().bottomRight());
  // The cursor rectangle is asked for through the input method query because QLineEdit's own
  // cursorRect() is protected.
  if (lineEdit->hasFocus())
    return lineEdit->mapTo(this, lineEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
  return QPoint(0, 0);
}

void CTerminalWindow::ShowContextMenu(QPoint windowPos)
{
  // Limits the menu to the output area; a position outside it, such as over the input line, opens
  // nothing from here.
  const QRect area(textEditor->mapTo(this, QPoint(0, 0)), textEditor->size());
  if (area.contains(windowPos))
    OnContextMenuRequested(windowPos);
}

// Extends Qt's standard menu for the editor. The caller owns the returned menu and must delete it;
// the actions added here belong to the window and are used again next time.
QMenu* CTerminalWindow::BuildContextMenu()
{
  QMenu* menu = textEditor->createStandardContextMenu();
  menu->addAction(actionWinClear);
  menu->addAction(actionTerminalClearOnReset);
  menu->addSeparator();
  menu->addAction(actionTerminalEnableQMX);
  menu->addAction(actionTerminalEnableSWO);
  menu->addAction(actionTerminalEnableSemi);
  menu->addSeparator();
  menu->addAction(actionTerminalZeroTermInput);
  menu->addAction(actionTerminalEchoInput);
  AddEndOfLineMenu(menu);
  return menu;
}

void CTerminalWindow::OnContextMenuRequested(QPoint windowPos)
{
  // Refreshes the marks first, so the menu opens with the current values.
  UpdateActions();
  QMenu* menu = BuildContextMenu();
  // Blocks until the menu closes. A chosen action has been triggered by then, so the menu can be
  // deleted straight after, together with its submenu.
  menu->exec(mapToGlobal(windowPos));
  delete menu;
}

void CTerminalWindow::AddEndOfLineMenu(QMenu* menu)
{
  if (!menu)
    return;
  QMenu* sub = menu->addMenu(QStringLiteral("End Of &Line Input"));
  // Makes the entries exclusive. As a child of the submenu it goes away with it.
  auto* group = new QActionGroup(sub);
  const I64 current = GetPrefValue(PREF_TERMINAL_EOL_FORMAT);
  // The count must match kEndOfLineNames, and the index doubles as the preference value. A stored
  // value outside 0 to 3 leaves all entries unmarked.
  for (int i = 0; i < 4; ++i) {
    QAction* entry = sub->addAction(QString::fromLatin1(kEndOfLineNames[i]));
    entry->setCheckable(true);
    entry->setData(i);
    entry->setChecked(current == i);
    group->addAction(entry);
  }
  // Connected to the submenu alone, so the other actions of the context menu do not arrive in this
  // slot.
  connect(sub, &QMenu::triggered, this, &CTerminalWindow::OnEndOfLineMenuActionTriggered);
}
