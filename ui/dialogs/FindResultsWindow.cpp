/*
 * Lists recorded matches as lines of a read-only text editor and turns the line under the text
 * cursor back into a record, whose place goes out through ItemSelected. The link is plain
 * arithmetic: text block n shows record n - 1, so exactly one line has to stand above the records.
 * A run is therefore Clear, AppendLine for the summary, AddResult for the matches, ShowResults,
 * then AppendLine for the closing count. Cursor moves set m_SelectedIndex and the highlight, and
 * ShowAdjacentResult works by moving that cursor. The records outlive the window, while the text
 * belongs to it.
 */
#include "ui/dialogs/FindResultsWindow.h"

#include "commands/ActionLinking.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Program-wide, as the window that shows it.
QList<FindResult> g_results;

// Cuts after the last slash of either kind: "/a/b.c" has it at 2, so mid(3) gives "b.c". Without a
// slash both searches give -1 and mid(0) returns the whole string.
QString FileNameOf(const QString& path)
{
  const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

}  // namespace

CFindResultsWindow* CFindResultsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CFindResultsWindow>(parent, [](QWidget* p) { return new CFindResultsWindow(p); });
}

bool CFindResultsWindow::Exists()
{
  return CWindowRegistry::Exists<CFindResultsWindow>();
}

// Builds the form first, because InitConnections and Clear use the editor and the action. The
// closing Clear also empties the shared record list, so making a window drops the records left by
// an earlier one.
CFindResultsWindow::CFindResultsWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Find Results"))
{
  resize(450, 202);
  setFocusPolicy(Qt::StrongFocus);
  setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));

  actionFindResultsShow = new QAction(this);
  actionFindResultsShow->setObjectName(QStringLiteral("actionFindResultsShow"));
  actionFindResultsShow->setText(QStringLiteral("&Show in Editor"));
  actionFindResultsShow->setToolTip(QStringLiteral("Show Item in Source Editor"));
  actionFindResultsShow->setStatusTip(QStringLiteral("Show Item in Source Editor"));
  actionFindResultsShow->setIcon(GetIcon(QStringLiteral("document-text.png")));
  actionFindResultsShow->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  centralwidget = new QWidget(this);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = new QVBoxLayout(centralwidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  textEditor = new QPlainTextEdit(centralwidget);
  textEditor->setObjectName(QStringLiteral("textEditor"));
  textEditor->setFrameShape(QFrame::Box);
  textEditor->setUndoRedoEnabled(false);
  textEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  textEditor->setReadOnly(true);
  // Comes after setReadOnly, which sets interaction flags of its own. Keyboard selection gives the
  // read-only text a cursor that the arrow keys can move, and that cursor selects the record.
  textEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  textEditor->setFocusPolicy(Qt::StrongFocus);
  textEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(textEditor);
  setCentralWidget(centralwidget);

  LinkWindowActions(this);
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  setWindowFlags(Qt::Widget);
  setFocusProxy(textEditor);
  textEditor->setFont(GetFont(FONT_CONSOLE));
  setMinimumWidth(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Find Results")) + 30);
  setContextMenuPolicy(Qt::CustomContextMenu);
  addAction(actionWinClear);
  // The action's shortcut context covers this window and its children, so it has to be added to
  // the window for its key to work while the editor has the focus.
  addAction(actionFindResultsShow);

  InitConnections();
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  Clear();
}

CFindResultsWindow::~CFindResultsWindow()
{
  CWindowRegistry::Leave(this);
}

void CFindResultsWindow::InitConnections()
{
  connect(textEditor, &QPlainTextEdit::cursorPositionChanged, this, &CFindResultsWindow::OnCursorPositionChanged);
  // Through Connect: the console echoes the command.
  Connect(actionFindResultsShow, SIGNAL(triggered()), this, SLOT(OnActionShowTriggered()));
  connect(textEditor, &QPlainTextEdit::textChanged, this, &CFindResultsWindow::OnEditorTextChanged);
  connect(textEditor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { OnContextMenuRequested(textEditor->mapTo(this, pos)); });
  // Mouse events of a scroll area arrive at its viewport, so a filter on the editor itself would
  // miss the clicks.
  textEditor->viewport()->installEventFilter(this);
}

void CFindResultsWindow::AddResult(const QString& filePath, const QPoint& pos, int matchLen, const QString& text,
                                   int sourceLine)
{
  FindResult result;
  result.FilePath = filePath;
  result.Text = text;
  result.Pos = pos;
  result.MatchLen = matchLen;
  // Without a source line the display line stands in, counted from 1: y = 11 gives 12.
  result.SourceLine = sourceLine < 0 ? pos.y() + 1 : sourceLine;
  AddResult(result);
}

void CFindResultsWindow::AddResult(const FindResult& result)
{
  // Must come before the append: if this call makes the window, its constructor runs Clear, which
  // would erase a record added earlier.
  Instance();
  g_results.append(result);
}

// Refers to the live list, not a copy: a later AddResult or Clear changes what the caller sees.
const QList<FindResult>& CFindResultsWindow::GetResults()
{
  return g_results;
}

// Writes the whole list from its first record, so a second call without Clear repeats the lines
// and the repeats no longer match their record numbers. A record whose text held a line break
// would shift the lines after it in the same way.
void CFindResultsWindow::ShowResults()
{
  for (const FindResult& r : g_results) {
    const QString name = m_ShowFilePaths ? r.FilePath : FileNameOf(r.FilePath);
    textEditor->appendPlainText(QStringLiteral("  %1(%2): %3").arg(name).arg(r.SourceLine).arg(r.Text));
  }
  ScrollToEnd();
  emit ContentChanged();
}

void CFindResultsWindow::AppendLine(const QString& text)
{
  textEditor->appendPlainText(QString(text).remove(QLatin1Char('"')));
  ScrollToEnd();
  emit ContentChanged();
}

void CFindResultsWindow::ScrollToEnd()
{
  textEditor->verticalScrollBar()->setValue(textEditor->verticalScrollBar()->maximum());
  // Back to column 0, so that long lines show their file name and line number.
  textEditor->horizontalScrollBar()->setValue(0);
}

// Text and records go together, since the cursor's line number is used as an index into the
// records.
void CFindResultsWindow::Clear()
{
  textEditor->clear();
  g_results.clear();
  emit ContentChanged();
}

void CFindResultsWindow::SetFont(int fontId, QFont& font)
{
  if (fontId == FONT_CONSOLE)
    textEditor->setFont(font);
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("no find results");
}

bool CFindResultsWindow::IsEmpty() const
{
  // Judges by the text, not the records: matches added but not yet shown leave the window empty.
  return textEditor->document()->isEmpty();
}

// Reason 0 places the menu at the mouse pointer, other reasons at the text cursor.
QPoint CFindResultsWindow::GetContextMenuPos(int reason) const
{
  if (reason != 0)
    return textEditor->cursorRect().bottomRight() + textEditor->pos();
  return mapFromGlobal(QCursor::pos());
}

void CFindResultsWindow::OnCursorPositionChanged()
{
  const int i = textEditor->textCursor().blockNumber() - 1;
  if (i >= 0 && i < g_results.size()) {
    m_SelectedIndex = i;
    QTextEdit::ExtraSelection line;
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.format.setBackground(GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    line.format.setForeground(GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
    line.cursor = textEditor->textCursor();
    // This cursor is a copy, so the user's own selection stays. Without a selection in it, the
    // full-width format colours the cursor's line rather than the selected text.
    line.cursor.clearSelection();
    textEditor->setExtraSelections({line});
  } else {
    textEditor->setExtraSelections({});
    m_SelectedIndex = -1;
  }
  UpdateActions();
}

void CFindResultsWindow::UpdateActions()
{
  CWindow::UpdateActions();
  if (actionFindResultsShow)
    actionFindResultsShow->setEnabled(m_SelectedIndex != -1);
}

// Works the index out from the cursor again instead of using m_SelectedIndex; on the summary or
// closing line it does nothing.
void CFindResultsWindow::OnActionShowTriggered()
{
  const int i = textEditor->textCursor().blockNumber() - 1;
  if (i < 0 || i >= g_results.size())
    return;
  const FindResult& r = g_results.at(i);
  emit ItemSelected(r.FilePath, r.Pos, r.MatchLen);
}

// With three records and no selection, step 1 starts at 0 and step -1 at 2. From record 2, step 1
// gives 3 and returns false: there is no wrapping. Moving the cursor updates m_SelectedIndex
// through OnCursorPositionChanged, and must precede OnActionShowTriggered, which reads the cursor.
bool CFindResultsWindow::ShowAdjacentResult(int step)
{
  const int count = g_results.size();
  const int index = m_SelectedIndex < 0 ? (step > 0 ? 0 : count - 1) : m_SelectedIndex + step;
  if (count == 0 || index < 0 || index >= count)
    return false;
  // The summary line comes before the first record's line.
  textEditor->setTextCursor(QTextCursor(textEditor->document()->findBlockByNumber(index + 1)));
  textEditor->ensureCursorVisible();
  OnActionShowTriggered();
  return true;
}

// The position is in viewport coordinates, as cursorForPosition expects; the menu wants window
// coordinates, hence the mapping.
void CFindResultsWindow::OnWindowClicked(QPoint pos, int button)
{
  if (button != Qt::RightButton)
    return;
  // The record under the mouse becomes the selected one, unless text is selected.
  if (!textEditor->textCursor().hasSelection())
    textEditor->setTextCursor(textEditor->cursorForPosition(pos));
  OnContextMenuRequested(textEditor->viewport()->mapTo(this, pos));
}

void CFindResultsWindow::OnWindowDoubleClicked(QPoint, int)
{
  OnActionShowTriggered();
}

// Losing the focus removes the highlight but keeps m_SelectedIndex, so stepping through the
// results goes on from the same record. Gaining it draws the highlight again from the cursor.
void CFindResultsWindow::OnFocusChanged(bool hasFocus)
{
  if (!hasFocus)
    textEditor->setExtraSelections({});
  else
    OnCursorPositionChanged();
  CWindow::OnFocusChanged(hasFocus);
}

void CFindResultsWindow::OnEditorTextChanged() {}

// Puts the two window actions among the editor's standard ones, or at the end of a short list.
// Three standard actions a, b, c become a, Show, b, c, Clear; five become a, Show, b, c, Clear, d,
// e.
CPopupMenu* CFindResultsWindow::BuildContextMenu()
{
  QMenu* standard = textEditor->createStandardContextMenu();
  QList<QAction*> actions = standard->actions();
  auto* menu = new CPopupMenu(this);
  // The standard actions belong to their menu: keep it alive with ours.
  standard->setParent(menu, standard->windowFlags());
  if (actions.size() < 2)
    actions.append(actionFindResultsShow);
  else
    actions.insert(1, actionFindResultsShow);
  if (actions.size() < 5)
    actions.append(actionWinClear);
  else
    actions.insert(4, actionWinClear);
  menu->AddActions(actions);
  return menu;
}

QStringList CFindResultsWindow::GetContextMenuTexts()
{
  CPopupMenu* menu = BuildContextMenu();
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << (action->isSeparator() ? QString() : action->text());
  // Takes the adopted standard menu with it; the Show action belongs to the window and stays.
  delete menu;
  return texts;
}

void CFindResultsWindow::OnContextMenuRequested(QPoint windowPos)
{
  CPopupMenu* menu = BuildContextMenu();
  menu->Exec(mapToGlobal(windowPos));
  delete menu;
}

bool CFindResultsWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (textEditor && watched == textEditor->viewport()) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      OnWindowDoubleClicked(mouse->pos(), int(mouse->button()));
      // Consumed, so the editor does not select the word under the mouse.
      return true;
    }
    // A press is not consumed here: the editor still has to move its cursor to the clicked line,
    // which the double click then reads.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      OnWindowClicked(mouse->pos(), int(mouse->button()));
    }
  }
  return CWindow::eventFilter(watched, event);
}
