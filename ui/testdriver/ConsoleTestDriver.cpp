#include "ui/testdriver/ConsoleTestDriver.h"

#include "commands/KapiTargetAccess.h"
#include "commands/Project.h"
#include "core/NumberParse.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/TraceStore.h"
#include "core/ui/Colors.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/data/CallStackWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/TreeView.h"
#include "ui/graphs/DataGraphWindow.h"
#include "ui/graphs/PowerGraphWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/source/DisassemblyRows.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/InstrTraceWindow.h"
#include "ui/trace/TimelineWindow.h"
#include "values/CallStack.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr int kSettleLimitMs = 120000;  // a connect with download may take this long
constexpr int kDefaultWaitMs = 30000;
constexpr int kQuietRounds = 3;         // checks in a row that find nothing left to do
constexpr int kModalPollMs = 20;
constexpr int kDialogPaintMs = 300;
// The answer of "#leave": no button is called that.
constexpr char kLeaveOpen[] = "#leave";

using Output = std::function<void(const QString&)>;

void Print(const Output& out, const QString& text)
{
  out(text);
}

QString StatusLine()
{
  CDevice* device = CDevice::Instance();
  const char* state = !device->Connected.load() ? "disconnected" : device->Halted.load() ? "halted" : "running";
  return QString::asprintf("= STATUS pc=0x%08x %s", static_cast<unsigned>(device->ExecState.PC.load()), state);
}

// The text as a C string literal's body: backslash escapes for quotes,
// backslashes and control characters, so that one line carries any text.
QString CEscaped(const QString& text)
{
  QString escaped;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': escaped += QLatin1String("\\\\"); break;
      case '"': escaped += QLatin1String("\\\""); break;
      case '\n': escaped += QLatin1String("\\n"); break;
      case '\r': escaped += QLatin1String("\\r"); break;
      case '\t': escaped += QLatin1String("\\t"); break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
          escaped += QString::asprintf("\\%03o", c.unicode());
        else
          escaped += c;
    }
  }
  return escaped;
}

QString ClipboardText()
{
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

bool EngineBusy()
{
  CDevice* device = CDevice::Instance();
  U32 ring = 4;
  if (device->FindUnfinishedJob(JT_ANY, &ring) >= 0)
    return true;
  if (device->StepActive.load() || device->HaltSeqActive.load())
    return true;
  if (device->Connected.load() && device->HaltRequested.load() && !device->Halted.load())
    return true;
  // A run to a symbol ends with a halt that no job waits for.
  return device->Connected.load() && !device->Halted.load() && device->TempBPAddr.load() != ~0ull;
}

// Work the window put off to its timers belongs to the line before.
bool WindowBusy()
{
  // Source files resolved by the line are counted after the finder's delay.
  if (CFileFinder::Instance()->IsAnnouncementPending())
    return true;
  // A project opens once its open timer found the script host idle.
  return CMainWindow::Instance()->IsTimerWorkPending() || !CProject::Instance()->GetPendingOpenPath().isEmpty();
}

bool Grab(const QString& file)
{
  // The console's text drained after the last line, and whatever else the
  // windows took since their last paint, is painted before the picture.
  QCoreApplication::processEvents();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible())
      window->repaint();
  QPixmap pixmap;
  // The offscreen platform keeps no screen contents: the window paints itself.
  if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QGuiApplication::primaryScreen())
    pixmap = CMainWindow::Instance()->grab();
  else
    pixmap = QGuiApplication::primaryScreen()->grabWindow(0);
  return !pixmap.isNull() && pixmap.save(file, "PNG");
}

// Answers modal boxes from the event loop each of them runs, so that no line
// waits for a user.
class ModalAnswerer : public QObject {
public:
  explicit ModalAnswerer(Output out) : m_out(std::move(out))
  {
    m_timer.setInterval(kModalPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
  }
  // Each box takes the next answer and the next grab: a button that opens
  // another box leaves the following ones to it, then to the first box again.
  void SetNextAnswer(const QString& button) { m_answers << button; }
  // "#leave": the next box stays open, for the program to close.
  void LeaveNextOpen() { m_answers << QLatin1String(kLeaveOpen); }
  // "#grabnext": the next box or context menu, once painted.
  void SetNextGrab(const QString& file) { m_grabs << file; }
  QString TakeNextGrab() { return m_grabs.isEmpty() ? QString() : m_grabs.takeFirst(); }
  // "#uncheck": an item of the next box, before its grab and answer.
  void AddNextUncheck(const QString& text) { m_uncheck << text; }
  // The file's leading "#grab" and "#answer" lines, for a dialog that the
  // first show opens; cleared once the file's other lines begin.
  void SetStartLines(const QStringList& lines) { m_startLines = lines; }
  int TakeStartLinesRun()
  {
    const int run = m_startLinesRun;
    m_startLines.clear();
    m_startLinesRun = 0;
    return run;
  }

private:
  void Poll()
  {
    QWidget* modal = QApplication::activeModalWidget();
    // A box a test answers itself is left to it.
    if (!modal || !modal->isVisible() || modal->property("driverAnswered").toBool() ||
        modal->property("answered").toBool())
      return;
    modal->setProperty("driverAnswered", true);
    auto* box = qobject_cast<CMessageBox*>(modal);
    Print(m_out, QStringLiteral("= BOX %1: %2")
                   .arg(modal->windowTitle().trimmed(), box ? box->GetText() : QString()));
    RunStartLines();
    UncheckItems(modal);
    GrabPainted();
    const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    if (answer == QLatin1String(kLeaveOpen))
      return;
    if (!answer.isEmpty()) {
      const QList<QAbstractButton*> buttons =
        box ? box->GetButtonBox()->buttons() : modal->findChildren<QAbstractButton*>();
      for (QAbstractButton* button : buttons) {
        // Only a button the user could click: a hidden page may hold one of the same text.
        if (!button->isVisibleTo(modal) || !button->isEnabled())
          continue;
        if (QString(button->text()).remove('&').trimmed().compare(answer, Qt::CaseInsensitive) == 0) {
          // Clicked from the box's own loop, not this timer's: a box the
          // button opens is answered too, and a box still open after it
          // takes the next answer.
          QPointer<QWidget> open(modal);
          QPointer<QAbstractButton> target(button);
          QTimer::singleShot(0, modal, [open, target] {
            if (target)
              target->click();
            if (open && open->isVisible())
              open->setProperty("driverAnswered", false);
          });
          return;
        }
      }
      Print(m_out, QStringLiteral("= ERROR no button \"%1\"").arg(answer));
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(modal, &escape);
    if (modal->isVisible())
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
  }

  // The start lines act on the first dialog, while it is open.
  void RunStartLines()
  {
    if (!m_startLines.isEmpty()) {
      // The dialog was shown a moment ago: its first paint comes first.
      QElapsedTimer painted;
      painted.start();
      while (painted.elapsed() < kDialogPaintMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (const QString& line : m_startLines) {
      const QString argument = line.mid(line.indexOf(' ') + 1).trimmed();
      if (line.startsWith(QLatin1String("#answer ")))
        m_answers << argument;
      else if (!Grab(argument))
        Print(m_out, QStringLiteral("= ERROR cannot write the screenshot \"%1\"").arg(argument));
    }
    m_startLinesRun += m_startLines.size();
    m_startLines.clear();
  }

  // As a click on the box or list item of that text does.
  void UncheckItems(QWidget* modal)
  {
    const QStringList texts = std::exchange(m_uncheck, QStringList());
    for (const QString& text : texts) {
      bool found = false;
      for (QListWidget* list : modal->findChildren<QListWidget*>()) {
        for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly)) {
          if (item->flags() & Qt::ItemIsUserCheckable) {
            item->setCheckState(Qt::Unchecked);
            found = true;
          }
        }
      }
      for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (button->isCheckable() && QString(button->text()).remove('&').trimmed() == text) {
          if (button->isChecked())
            button->click();
          found = true;
        }
      }
      if (!found)
        Print(m_out, QStringLiteral("= ERROR no check box \"%1\"").arg(text));
    }
  }

  void GrabPainted()
  {
    if (m_grabs.isEmpty())
      return;
    // A change of check state a moment ago is painted first, too.
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < kDialogPaintMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString file = TakeNextGrab();
    if (!Grab(file))
      Print(m_out, QStringLiteral("= ERROR cannot write the screenshot \"%1\"").arg(file));
  }

  Output m_out;
  QTimer m_timer;
  QStringList m_answers;
  QStringList m_grabs;
  QStringList m_uncheck;
  QStringList m_startLines;
  int m_startLinesRun = 0;
};

// Waits as a script call does for the jobs, and then for the events and the
// follow-up jobs they scheduled, until nothing is left. False after the limit.
bool Settle(int limitMs)
{
  QElapsedTimer timer;
  timer.start();
  int quiet = 0;
  while (quiet < kQuietRounds) {
    if (timer.elapsed() > limitMs)
      return false;
    KAPI::WaitForJobEvents(JT_ANY, true);
    const int delivered = DeliverDeviceEvents(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (delivered > 0 || EngineBusy() || WindowBusy())
      quiet = 0;
    else
      ++quiet;
  }
  return true;
}

void TypeLine(const QString& line)
{
  auto* edit = CConsoleWindow::Instance()->findChild<QLineEdit*>("lineEdit");
  if (!edit)
    return;
  edit->setText(line);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(edit, &press);
}

bool WaitForState(const QString& state, int limitMs)
{
  CDevice* device = CDevice::Instance();
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    Settle(limitMs);
    const bool connected = device->Connected.load();
    const bool reached = state == QLatin1String("disconnected") ? !connected
                         : state == QLatin1String("halted")     ? connected && device->Halted.load()
                                                                : connected && !device->Halted.load();
    if (reached)
      return Settle(limitMs);
    if (timer.elapsed() > limitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// What the first show of a shown window opens comes before the file's lines.
void WaitForFirstShow()
{
  CMainWindow* window = CMainWindow::Instance();
  QElapsedTimer timer;
  timer.start();
  while (window->isVisible() && !window->IsFirstShowDone() && timer.elapsed() < kDefaultWaitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Settle(kSettleLimitMs);
}

// The types of the jobs the device thread ran, in its order, while "#jobs on".
class JobLog {
public:
  ~JobLog() { SetOn(false); }
  void SetOn(bool on)
  {
    if (on == m_on)
      return;
    m_on = on;
    if (on)
      CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64*) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types << QString::fromLatin1(GetJobTypeName(job->Type));
        return false;
      });
    else
      CDevice::Instance()->SetJobRunHook(nullptr);
    Take();
  }
  bool IsOn() const { return m_on; }
  QStringList Take()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList types;
    types.swap(m_types);
    return types;
  }

private:
  bool m_on = false;
  std::mutex m_mutex;
  QStringList m_types;
};

// "#disasm START END": the rows of the range as the disassembly window
// builds them, labels as "L ", source lines as "S ", items as copied.
bool PrintDisassembly(const QStringList& words, const Output& out)
{
  bool startOk = false, endOk = false;
  const I64 start = ParseNumber(words.value(1), 0, &startOk);
  const I64 end = ParseNumber(words.value(2), 0, &endOk);
  if (words.size() != 3 || !startOk || !endOk || start < 0 || end < 0 || start > 0xFFFFFFFFll ||
      end > 0xFFFFFFFFll) {
    Print(out, QStringLiteral("= ERROR usage: #disasm START END"));
    return false;
  }
  CDisassemblyRows rows;
  rows.SetHeaderRowsShown(GetPrefValue(PREF_SHOW_ASM_LABELS) || GetPrefValue(PREF_SHOW_ASM_SOURCE));
  if (rows.RequestRange(static_cast<U32>(start), static_cast<U32>(end)) < 0) {
    Print(out, QStringLiteral("= ERROR no disassembly of that range"));
    return false;
  }
  for (const DisasmRow& row : rows.Table().Rows) {
    if (row.Kind == DisasmRowKind::Label)
      Print(out, QStringLiteral("L ") + row.Text);
    else if (row.Kind == DisasmRowKind::Source)
      Print(out, QStringLiteral("S ") + row.Text);
    else
      Print(out, GetItemRowText(row.Addr, rows.IsHeaderRowsShown()));
  }
  return true;
}

// A colour by the name of the colour preference that paints it; the
// program-counter and call-site colours win where two preferences agree.
QString ColorName(QRgb rgb)
{
  const int preferred[] = {COLOR_PC_ACTIVE, COLOR_PC_INACTIVE, COLOR_PC_BACKTRACE, COLOR_CALL_SITE_ACTIVE,
                           COLOR_CALL_SITE_INACTIVE, COLOR_SELECTION_HIGHLIGHT};
  for (int id : preferred)
    if (GetPrefColor(id).rgb() == rgb)
      return QString::fromLatin1(GetDefaultColorPrefs()[id].name);
  for (int id = 0; id < COLOR_PREF_COUNT; ++id)
    if (GetPrefColor(id).rgb() == rgb)
      return QString::fromLatin1(GetDefaultColorPrefs()[id].name);
  return QColor(rgb).name();
}

QString Hex32(U64 value)
{
  return QString::asprintf("0x%08llx", static_cast<unsigned long long>(value));
}

// "#marks [LINE]": the source window's document, PC location, highlights
// and per visible row its line (or instruction address), row address and
// icons; with a line, the view first scrolls the least that shows it.
bool PrintSourceMarks(const QStringList& words, const Output& out)
{
  bool lineOk = true;
  const int wanted = words.size() > 1 ? words[1].toInt(&lineOk) : 0;
  if (!CSourceWindow::Exists() || words.size() > 2 || !lineOk || wanted < 0) {
    Print(out, QStringLiteral("= ERROR usage: #marks [LINE] (with a source window)"));
    return false;
  }
  CSourceWindow* window = CSourceWindow::Instance();
  CSourceEditor* editor = window->GetTextEditor();
  if (wanted > 0) {
    editor->EnsureLineVisible(editor->GetTextPos(CSrcLoc(editor->GetFileNo(), static_cast<U32>(wanted), 0)).y(), 1);
    window->UpdateSidebar();
    // Painted, for a screenshot that follows.
    Settle(kDefaultWaitMs);
  }
  const CSrcFile file = window->GetActiveFile();
  Print(out, QStringLiteral("= MARKS file %1 tab %2")
                 .arg(file.path.isEmpty() ? QStringLiteral("-") : file.path)
                 .arg(window->GetTabNumber(file.path)));
  const CSrcLoc pc = window->GetPCLocation();
  Print(out, pc.IsUsable() ? QStringLiteral("= MARKS pc %1:%2 %3")
                                 .arg(GetFileName(CSrcLoc::GetFilePath(pc)))
                                 .arg(pc.line)
                                 .arg(Hex32(window->GetPCAddr()))
                           : QStringLiteral("= MARKS pc -"));
  const QMap<int, QRgb>& lines = editor->GetLineHighlights();
  for (auto it = lines.constBegin(); it != lines.constEnd(); ++it)
    Print(out, QStringLiteral("= MARKS highlight line %1 %2").arg(it.key()).arg(ColorName(it.value())));
  const QMap<U32, QRgb>& addrs = editor->GetAddrHighlights();
  for (auto it = addrs.constBegin(); it != addrs.constEnd(); ++it)
    Print(out, QStringLiteral("= MARKS highlight addr %1 %2").arg(Hex32(it.key())).arg(ColorName(it.value())));
  const QPoint cursor = editor->GetCursorTextPos();
  Print(out, QStringLiteral("= MARKS cursor %1 %2").arg(cursor.y()).arg(cursor.x()));
  if (file.path.isEmpty())
    return true;
  const int rowHeight = editor->GetRowHeight();
  const int visible = rowHeight <= 0 ? 0 : (editor->GetCanvas()->height() + rowHeight - 1) / rowHeight;
  auto* bar = window->findChild<QScrollBar*>(QStringLiteral("verticalScrollBar"));
  const int top = bar ? bar->value() : 0;
  CSideBar* sideBar = window->GetSideBar();
  for (int i = 0; i < visible && top + i < editor->GetLineCount(); ++i) {
    const DOC_LINE& line = editor->GetLine(top + i);
    const QString what = line.isSource ? QStringLiteral("line %1").arg(line.lineNumber)
                                       : QStringLiteral("inst %1").arg(Hex32(line.addr));
    CAddrRange range;
    const QString addr = sideBar->GetRowRange(i, &range) ? Hex32(range.start) : QStringLiteral("-");
    Print(out, QStringLiteral("= MARKS row %1 %2 addr %3 icons %4 %5")
                   .arg(i)
                   .arg(what, addr)
                   .arg(sideBar->GetRowMarker(i, 0))
                   .arg(sideBar->GetRowMarker(i, 1)));
  }
  return true;
}

// "#expand LINE": the source window expands that line of its document
// into its instructions.
bool ExpandSourceLine(const QStringList& words, const Output& out)
{
  bool ok = false;
  const int line = words.value(1).toInt(&ok);
  CSourceEditor* editor = CSourceWindow::Exists() ? CSourceWindow::Instance()->GetTextEditor() : nullptr;
  if (words.size() != 2 || !ok || line <= 0 || !editor) {
    Print(out, QStringLiteral("= ERROR usage: #expand LINE (with a source window)"));
    return false;
  }
  const CSrcLoc loc(editor->GetFileNo(), static_cast<U32>(line), 0);
  const int docLine = editor->GetTextPos(loc).y();
  if (docLine >= editor->GetLineCount() || !editor->LineHasCode(docLine)) {
    Print(out, QStringLiteral("= ERROR line %1 has no code").arg(line));
    return false;
  }
  editor->RequestLineExpansion(loc);
  Settle(kDefaultWaitMs);
  return true;
}

// "#click NAME": the visible button of that object name is clicked, as a
// user clicks it (the find dialog's buttons, for screenshots).
bool ClickButton(const QString& name, const Output& out)
{
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>(name)) {
      if (button->isVisible()) {
        button->click();
        Settle(kDefaultWaitMs);
        return true;
      }
    }
  }
  Print(out, QStringLiteral("= ERROR no visible button \"%1\"").arg(name));
  return false;
}

// "#keys TEXT": the characters are typed one by one, as a user types them,
// into the focus widget of a shown dialog (a pop-up over the views), else
// into the widget that has the focus.
bool TypeKeys(const QString& text, const Output& out)
{
  QWidget* target = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(top) && top->isVisible() && top->focusWidget())
      target = top->focusWidget();
  }
  if (!target)
    target = QApplication::focusWidget();
  if (!target || text.isEmpty()) {
    Print(out, QStringLiteral("= ERROR usage: #keys TEXT (with a focused widget)"));
    return false;
  }
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
  }
  Settle(kDefaultWaitMs);
  return true;
}

// "#textline WINDOW N": the text view of the window of that name (the find
// results) has its text cursor put at the start of line N (from 0), as a
// click there would; the focus stays where it is.
bool PlaceTextCursor(const QStringList& words, const Output& out)
{
  bool ok = false;
  const int line = words.value(words.size() - 1).toInt(&ok);
  const QString name = words.mid(1, words.size() - 2).join(QLatin1Char(' '));
  CWindow* window = words.size() >= 3 ? CMainWindow::Instance()->FindWindow(name) : nullptr;
  QPlainTextEdit* view = window ? window->findChild<QPlainTextEdit*>() : nullptr;
  if (!ok || !view || line < 0 || line >= view->document()->blockCount()) {
    Print(out, QStringLiteral("= ERROR usage: #textline WINDOW N (a window with a text view and one of its lines)"));
    return false;
  }
  view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(line)));
  Settle(kDefaultWaitMs);
  return true;
}

// "#type LINE TEXT": the source window's current document takes the text
// and a line break at the start of that line, typed key by key into the
// editor with the focus there, as a user types.
bool TypeIntoSource(const QStringList& words, const QString& argument, const Output& out)
{
  bool ok = false;
  const int line = words.value(1).toInt(&ok);
  CSourceWindow* window = CSourceWindow::Exists() ? CSourceWindow::Instance() : nullptr;
  CSourceEditor* editor = window ? window->GetTextEditor() : nullptr;
  if (words.size() < 3 || !ok || line <= 0 || !editor || window->GetActiveFile().path.isEmpty() ||
      line > editor->GetLineCount()) {
    Print(out, QStringLiteral("= ERROR usage: #type LINE TEXT (with a document in the source window)"));
    return false;
  }
  QWidget* canvas = editor->GetCanvas();
  QApplication::setActiveWindow(canvas->window());
  canvas->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  editor->ClearSelection();
  editor->SetCursorTextPos(editor->GetTextPos(CSrcLoc(editor->GetFileNo(), static_cast<U32>(line), 0)));
  const auto press = [canvas](int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(canvas, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(canvas, &up);
  };
  const QString before = editor->GetText();
  for (const QChar c : argument.mid(argument.indexOf(' ') + 1))
    press(c.toUpper().unicode(), QString(c));
  press(Qt::Key_Return, QStringLiteral("\r"));
  Settle(kDefaultWaitMs);
  // Refused (editing restricted) or never reached (no focus in a hidden window).
  if (editor->GetText() == before) {
    Print(out, QStringLiteral("= ERROR the document took no text"));
    return false;
  }
  return true;
}

// "#unwind": the call stack unwound frame by frame, as the call stack
// window does after a halt, so that the code views show the callers. While
// that window is open it steps every unwind itself: the driver has it
// unwind and waits, so that no step is asked for twice.
// "#memory [1|2|4]": View.Memory's window, with that display size when
// given, once its read is answered: its title and its lines.
bool PrintMemoryWindow(const QString& argument, const Output& out)
{
  CMainWindow* main = CMainWindow::Instance();
  CMemoryWindow* window = main->GetMemoryWindow(main->GetActiveMemoryWindowIndex());
  if (!window) {
    Print(out, QStringLiteral("= ERROR no memory window"));
    return false;
  }
  if (!argument.isEmpty()) {
    QAction* size = argument == QLatin1String("1")   ? window->actionMemoryView1ByteItems
                    : argument == QLatin1String("2") ? window->actionMemoryView2ByteItems
                    : argument == QLatin1String("4") ? window->actionMemoryView4ByteItems
                                                     : nullptr;
    if (!size) {
      Print(out, QStringLiteral("= ERROR usage: #memory [1|2|4]"));
      return false;
    }
    size->trigger();
  }
  QElapsedTimer timer;
  timer.start();
  Settle(200);
  while ((window->IsReadPending() || window->GetViewBlock().data.isEmpty()) && timer.elapsed() < kDefaultWaitMs) {
    DeliverDeviceEvents(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  Print(out, QStringLiteral("= MEMORY ") + window->windowTitle());
  const CMemBlock& view = window->GetViewBlock();
  const U32 b = window->GetBytesPerLine();
  for (U32 offset = 0; b != 0 && offset + b <= view.size && int(offset + b) <= view.data.size(); offset += b)
    Print(out, window->FormatLine(U64(view.address) + offset, b,
                                  reinterpret_cast<const U8*>(view.data.constData()) + offset,
                                  reinterpret_cast<const U8*>(view.state.constData()) + offset, nullptr));
  return true;
}

// The samples table of the data graph or the power graph window of that
// name (quotes around it allowed); null, with an error printed, otherwise.
CTableWidget* GraphSamplesTable(const QString& quotedName, const QString& usage, const Output& out,
                                CWindow** found)
{
  const QString name = Unquote(quotedName.trimmed());
  if (name.isEmpty()) {
    Print(out, usage);
    return nullptr;
  }
  CWindow* window = CMainWindow::Instance()->FindWindow(name);
  if (!window) {
    Print(out, QStringLiteral("= ERROR no window \"%1\"").arg(name));
    return nullptr;
  }
  CTableWidget* table = nullptr;
  if (auto* data = qobject_cast<CDataGraphWindow*>(window))
    table = data->GetSamplesTable();
  else if (auto* power = qobject_cast<CPowerGraphWindow*>(window))
    table = power->GetSamplesTable();
  if (!table)
    Print(out, QStringLiteral("= ERROR the window \"%1\" has no samples table").arg(name));
  *found = window;
  return table;
}

// "#export FILE WINDOW": the samples table of the data graph or the power
// graph window, written to FILE as the table's Export action writes it,
// without its file dialog; then "= EXPORT name: N rows".
bool ExportGraphSamples(const QStringList& words, const QString& argument, const Output& out)
{
  const QString usage = QStringLiteral("= ERROR usage: #export FILE WINDOW");
  const QString file = words.value(1);
  if (file.isEmpty()) {
    Print(out, usage);
    return false;
  }
  CWindow* window = nullptr;
  CTableWidget* table = GraphSamplesTable(argument.mid(file.size()), usage, out, &window);
  if (!table)
    return false;
  if (!table->ExportCsv(file)) {
    Print(out, QStringLiteral("= ERROR cannot export the samples of \"%1\" to \"%2\"").arg(window->GetName(), file));
    return false;
  }
  Print(out, QStringLiteral("= EXPORT %1: %2 rows").arg(window->GetName()).arg(table->GetRowCount()));
  return true;
}

// "#samples N WINDOW": waits until the samples table of the data graph or
// the power graph window holds at least N rows, so that a check waits for
// what it reads and not for a time that a loaded machine may not keep.
bool WaitForGraphSamples(const QStringList& words, const QString& argument, const Output& out)
{
  const QString usage = QStringLiteral("= ERROR usage: #samples N WINDOW");
  bool ok = false;
  const int wanted = words.value(1).toInt(&ok);
  if (!ok || wanted < 1) {
    Print(out, usage);
    return false;
  }
  CWindow* window = nullptr;
  CTableWidget* table = GraphSamplesTable(argument.mid(words.value(1).size()), usage, out, &window);
  if (!table)
    return false;
  QElapsedTimer timer;
  timer.start();
  while (table->GetRowCount() < wanted && timer.elapsed() < kDefaultWaitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (table->GetRowCount() >= wanted)
    return true;
  Print(out, QStringLiteral("= ERROR \"%1\" holds %2 samples, not %3")
               .arg(window->GetName()).arg(table->GetRowCount()).arg(wanted));
  return false;
}

bool UnwindCallStack(const Output& out)
{
  if (!CDevice::Instance()->Connected.load() || !CDevice::Instance()->Halted.load()) {
    Print(out, QStringLiteral("= ERROR the target is not halted"));
    return false;
  }
  CCallStack* stack = CCallStack::Instance();
  bool complete = false;
  const auto done = QObject::connect(stack, &CCallStack::UnwindComplete, [&complete] { complete = true; });
  CCallStackWindow* window = CCallStackWindow::Exists() ? CCallStackWindow::Instance() : nullptr;
  QMetaObject::Connection next;
  if (window && window->IsEnabled() && window->IsOpen()) {
    if (!window->IsUnwinding())
      window->StartUnwind();
  } else {
    next = QObject::connect(
      stack, &CCallStack::UnwindNextFrameDone, stack, [stack] { stack->UnwindNextFrame(); }, Qt::QueuedConnection);
    stack->Unwind();
    stack->UnwindNextFrame();
  }
  QElapsedTimer timer;
  timer.start();
  while (!complete && timer.elapsed() < kDefaultWaitMs) {
    DeliverDeviceEvents(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (next)
    QObject::disconnect(next);
  QObject::disconnect(done);
  if (!complete)
    Print(out, QStringLiteral("= ERROR the call stack was not unwound"));
  return complete;
}

// The rows of a model-view window as its view shows them: depth first, the
// children of expanded rows after their parent, hidden rows left out.
void CollectShownRows(const QTreeView* view, const QModelIndex& parent, QList<QModelIndex>& rows)
{
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    if (view->isRowHidden(row, parent))
      continue;
    const QModelIndex index = model->index(row, 0, parent);
    rows << index;
    if (view->isExpanded(index))
      CollectShownRows(view, index, rows);
  }
}

bool HasPendingRow(const QList<QModelIndex>& rows)
{
  for (const QModelIndex& row : rows)
    if (row.data(ITEM_ROLE_READ_STATE).toInt() == 2)
      return true;
  return false;
}

// A cell's text on one line of the output.
QString CellLineText(const QString& text)
{
  QString line = text;
  return line.replace('\\', QLatin1String("\\\\")).replace('\t', QLatin1String("\\t")).replace('\n', QLatin1String("\\n"));
}

// A row's name in a path: its column-0 text, else (a check-box column) the
// text of the column that titles the row.
QString RowName(const QModelIndex& index)
{
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!text.isEmpty())
    return text;
  const QVariant title = index.data(ITEM_ROLE_TOOLTIP_TITLE);
  return title.isValid() ? index.sibling(index.row(), title.toInt()).data(Qt::DisplayRole).toString() : text;
}

// "#open "WINDOW" PATH": expands, in the view, the rows along the path of
// column-0 texts separated by "/" (as a user opens a structure's members).
bool OpenWindowRows(const QString& argument, const Output& out)
{
  const int close = argument.startsWith('"') ? argument.indexOf('"', 1) : -1;
  const QString name = close > 0 ? argument.mid(1, close - 1) : QString();
  const QString path = close > 0 ? argument.mid(close + 1).trimmed() : QString();
  if (name.isEmpty() || path.isEmpty()) {
    Print(out, QStringLiteral("= ERROR usage: #open \"WINDOW\" ROW[/ROW...]"));
    return false;
  }
  auto* window = qobject_cast<CModelViewWindow*>(CMainWindow::Instance()->FindWindow(name));
  if (!window || !window->GetView() || !window->GetView()->model()) {
    Print(out, QStringLiteral("= ERROR no model-view window \"%1\"").arg(name));
    return false;
  }
  CTreeView* view = window->GetView();
  const QStringList steps = path.split('/');
  // The model may be rebuilt while events run: every step looks the path up
  // again from the top rather than keep an index across them.
  for (int depth = 0; depth < steps.size(); ++depth) {
    const QAbstractItemModel* model = view->model();
    QModelIndex found;
    for (int k = 0; k <= depth; ++k) {
      const QModelIndex parent = found;
      found = QModelIndex();
      for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (RowName(index) == steps[k])
          found = index;
      }
      if (!found.isValid()) {
        Print(out, QStringLiteral("= ERROR no row \"%1\" in \"%2\"").arg(steps[k], name));
        return false;
      }
    }
    view->expand(found);
    QCoreApplication::processEvents();
  }
  return true;
}

// "#rows WINDOW" or "#rows "WINDOW" MS": once no shown row of the window
// waits for its value and no coalesced read is due, "= ROWS name" and per
// shown row its depth ("*" after it on the current row), the check state of
// a checkable column 0 (0, 1 or 2), the texts of the shown columns in header
// order and then the colour ranges the delegate draws in them
// ("col:start+length" each), tab-separated.
bool PrintWindowRows(const QString& argument, const Output& out)
{
  QString name = argument;
  int limitMs = kDefaultWaitMs;
  if (argument.startsWith('"')) {
    const int close = argument.indexOf('"', 1);
    bool ok = true;
    const QString rest = close > 0 ? argument.mid(close + 1).trimmed() : QString();
    if (!rest.isEmpty())
      limitMs = rest.toInt(&ok);
    if (close < 0 || !ok || limitMs < 0) {
      Print(out, QStringLiteral("= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"));
      return false;
    }
    name = argument.mid(1, close - 1);
  }
  if (name.isEmpty()) {
    Print(out, QStringLiteral("= ERROR usage: #rows WINDOW or #rows \"WINDOW\" MS"));
    return false;
  }
  CWindow* found = CMainWindow::Instance()->FindWindow(name);
  if (!found) {
    Print(out, QStringLiteral("= ERROR no window \"%1\"").arg(name));
    return false;
  }
  auto* window = qobject_cast<CModelViewWindow*>(found);
  if (!window || !window->GetView() || !window->GetView()->model()) {
    Print(out, QStringLiteral("= ERROR the window \"%1\" shows no rows of a model").arg(name));
    return false;
  }
  QElapsedTimer timer;
  timer.start();
  QList<QModelIndex> rows;
  for (;;) {
    Settle(limitMs);
    // A window behind another tab or closed reads no rows: what it holds may
    // be an earlier halt's. Without a shown main window nothing is on screen.
    if (CMainWindow::Instance()->isVisible() && !window->CWindow::IsVisible()) {
      Print(out, QStringLiteral("= ERROR the window \"%1\" is hidden: its rows are not read").arg(name));
      return false;
    }
    rows.clear();
    CollectShownRows(window->GetView(), QModelIndex(), rows);
    if (!window->IsUpdatePending() && !HasPendingRow(rows))
      break;
    if (timer.elapsed() > limitMs) {
      Print(out, QStringLiteral("= ERROR the window \"%1\" still reads its rows after %2 ms").arg(name).arg(limitMs));
      return false;
    }
    DeliverDeviceEvents(10);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const CTreeView* view = window->GetView();
  const QHeaderView* header = view->header();
  QList<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (!header->isSectionHidden(column))
      columns << column;
  }
  const QModelIndex current = view->currentIndex();
  const CItemDelegate* delegate = window->GetItemDelegate();
  Print(out, QStringLiteral("= ROWS %1").arg(found->GetName()));
  for (const QModelIndex& row : rows) {
    int depth = 0;
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
      ++depth;
    const bool isCurrent = current.isValid() && current.row() == row.row() && current.parent() == row.parent();
    QStringList cells{QString::number(depth) + (isCurrent ? QStringLiteral("*") : QString())};
    if (row.flags() & Qt::ItemIsUserCheckable)
      cells << QString::number(row.data(Qt::CheckStateRole).toInt());
    for (int column : columns)
      cells << CellLineText(row.sibling(row.row(), column).data(Qt::DisplayRole).toString());
    if (delegate) {
      for (int column : columns)
        for (const ColorRange& range : delegate->GetColorRanges(row.sibling(row.row(), column)))
          cells << QStringLiteral("%1:%2+%3").arg(column).arg(range.start).arg(range.length);
    }
    Print(out, cells.join('\t'));
  }
  return true;
}

// "#select "WINDOW" N|PATH": the Nth shown top-level row (from 0) of the
// model-view window, or the row at the end of a path of column-0 texts
// separated by "/" (its parents expanded), becomes its current row, as a
// user's click makes it.
bool SelectWindowRow(const QString& argument, const Output& out)
{
  const int close = argument.startsWith('"') ? argument.indexOf('"', 1) : -1;
  const QString name = close > 0 ? argument.mid(1, close - 1) : QString();
  const QString where = close > 0 ? argument.mid(close + 1).trimmed() : QString();
  bool ok = false;
  const int row = where.toInt(&ok);
  if (name.isEmpty() || where.isEmpty() || (ok && row < 0)) {
    Print(out, QStringLiteral("= ERROR usage: #select \"WINDOW\" ROW|PATH"));
    return false;
  }
  auto* window = qobject_cast<CModelViewWindow*>(CMainWindow::Instance()->FindWindow(name));
  if (!window || !window->GetView() || !window->GetView()->model()) {
    Print(out, QStringLiteral("= ERROR no model-view window \"%1\"").arg(name));
    return false;
  }
  const QAbstractItemModel* model = window->GetView()->model();
  QModelIndex index;
  if (ok) {
    index = model->index(row, 0);
  } else {
    for (const QString& step : where.split('/')) {
      if (index.isValid())
        window->GetView()->expand(index);
      QModelIndex found;
      for (int r = 0; r < model->rowCount(index) && !found.isValid(); ++r) {
        if (RowName(model->index(r, 0, index)) == step)
          found = model->index(r, 0, index);
      }
      index = found;
      if (!index.isValid())
        break;
    }
  }
  if (!index.isValid()) {
    Print(out, QStringLiteral("= ERROR no row %1 in \"%2\"").arg(where, name));
    return false;
  }
  // A user scrolls to a row before clicking it.
  window->GetView()->scrollTo(index);
  window->SetCurrentIndex(index);
  Settle(kDefaultWaitMs);
  return true;
}

// The entry of that title ("&" not counted), or the Nth for "#N"; null when
// there is none.
QAction* FindMenuEntry(const QList<QAction*>& entries, const QString& name)
{
  if (name.startsWith('#')) {
    bool ok = false;
    const int n = name.mid(1).toInt(&ok);
    return ok && n >= 1 && n <= entries.size() ? entries.at(n - 1) : nullptr;
  }
  for (QAction* entry : entries)
    if (!entry->isSeparator() && QString(entry->text()).remove('&') == name)
      return entry;
  return nullptr;
}

// "#menu PATH": each menu shows and paints before the next opens, so that a
// "#grab" sees them all.
bool OpenMenuPath(const QString& path, const Output& out)
{
  QMenuBar* bar = CMainWindow::Instance()->menuBar();
  QList<QMenu*> opened;
  const auto closeAll = [&] {
    while (!opened.isEmpty())
      opened.takeLast()->hide();
    bar->setActiveAction(nullptr);
  };
  const QStringList names = path.split('/');
  QList<QAction*> entries = bar->actions();
  for (int i = 0; i < names.size(); ++i) {
    QAction* entry = FindMenuEntry(entries, names[i]);
    const bool last = i + 1 == names.size();
    if (!entry || !entry->isEnabled() || (!entry->menu() && !last)) {
      Print(out, QStringLiteral("= ERROR no menu entry \"%1\" in \"%2\"").arg(names[i], path));
      closeAll();
      return false;
    }
    if (!entry->menu()) {
      // Closed first, as a click on the entry closes them.
      closeAll();
      entry->trigger();
      return Settle(kDefaultWaitMs);
    }
    // Highlighted in the bar or in the menu above, the submenu opens. On a
    // busy machine the first highlight can be lost while the menus closed
    // just before are still going: it is given again until the menu shows.
    const auto highlight = [&] {
      if (opened.isEmpty()) {
        bar->setActiveAction(nullptr);
        bar->setActiveAction(entry);
      } else {
        opened.last()->setActiveAction(nullptr);
        opened.last()->setActiveAction(entry);
      }
    };
    highlight();
    QElapsedTimer painted;
    painted.start();
    qint64 lastTry = 0;
    while (painted.elapsed() < kDialogPaintMs ||
           (!entry->menu()->isVisible() && painted.elapsed() < kDefaultWaitMs)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!entry->menu()->isVisible() && painted.elapsed() - lastTry >= 1000) {
        lastTry = painted.elapsed();
        highlight();
      }
    }
    opened << entry->menu();
    if (!entry->menu()->isVisible()) {
      Print(out, QStringLiteral("= ERROR the menu \"%1\" did not open").arg(names[i]));
      closeAll();
      return false;
    }
    entries = entry->menu()->actions();
  }
  return true;
}

// "#context "WINDOW" [ENTRY]": the model-view window's context menu at its
// current row, as a right click there opens it. Its exec loop runs until the
// poll below has let it paint, taken a "#grabnext" and closed it; an ENTRY
// (as in "#menu") is then triggered, as a click on it would be, and leaves
// the "#grabnext" to the box it opens.
bool RunContextMenu(const QString& argument, ModalAnswerer& answerer, const Output& out)
{
  const int close = argument.startsWith('"') ? argument.indexOf('"', 1) : -1;
  const QString name = close > 0 ? argument.mid(1, close - 1) : QString();
  const QString entryName = close > 0 ? argument.mid(close + 1).trimmed() : QString();
  if (name.isEmpty()) {
    Print(out, QStringLiteral("= ERROR usage: #context \"WINDOW\" [ENTRY]"));
    return false;
  }
  CWindow* window = CMainWindow::Instance()->FindWindow(name);
  if (!window) {
    Print(out, QStringLiteral("= ERROR no window \"%1\"").arg(name));
    return false;
  }
  // A model-view window's menu opens on its current row, another window's
  // where its keyboard menu would.
  QPoint pos = window->GetContextMenuPos(1);
  if (auto* list = qobject_cast<CModelViewWindow*>(window); list && list->GetView()) {
    CTreeView* view = list->GetView();
    // The row's height is the cell's even where indentation leaves the
    // first column no width.
    const QRect cell = view->visualRect(view->currentIndex());
    pos = cell.height() > 0 ? QPoint(view->viewport()->width() / 2, cell.center().y()) : QPoint(1, 1);
  }
  bool shown = false;
  bool entryFound = entryName.isEmpty();
  QPointer<QAction> chosen;
  QElapsedTimer painted;
  QTimer poll;
  poll.setInterval(kModalPollMs);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
      return;
    if (!painted.isValid())
      painted.start();
    if (painted.elapsed() < kDialogPaintMs)
      return;
    poll.stop();
    shown = true;
    const QString file = entryName.isEmpty() ? answerer.TakeNextGrab() : QString();
    if (!file.isEmpty() && !Grab(file))
      Print(out, QStringLiteral("= ERROR cannot write the screenshot \"%1\"").arg(file));
    if (!entryName.isEmpty()) {
      QAction* entry = FindMenuEntry(menu->actions(), entryName);
      entryFound = entry && entry->isEnabled() && !entry->menu();
      if (entryFound)
        chosen = entry;
    }
    menu->hide();
  });
  poll.start();
  QMetaObject::invokeMethod(window, "OnContextMenuRequested", Qt::DirectConnection, Q_ARG(QPoint, pos));
  poll.stop();
  if (!shown) {
    Print(out, QStringLiteral("= ERROR no context menu in \"%1\"").arg(name));
    return false;
  }
  if (!entryFound || (!entryName.isEmpty() && !chosen)) {
    Print(out, QStringLiteral("= ERROR no menu entry \"%1\" in the context menu").arg(entryName));
    return false;
  }
  if (chosen)
    chosen->trigger();
  return Settle(kDefaultWaitMs);
}

// Delivers device events and runs the event loop while busy() holds, for
// at most the default wait.
void SettleWhile(const std::function<bool()>& busy)
{
  QElapsedTimer timer;
  timer.start();
  do {
    DeliverDeviceEvents(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (busy() && timer.elapsed() < kDefaultWaitMs);
}

// "#terminal [TEXT]": TEXT typed into the terminal's input line, Return
// pressed; once the terminal's polling has stopped, "= TERMINAL" and the
// text added since the last "#terminal" (kept on the window, so a new
// window starts afresh), C-escaped.
bool DriveTerminal(const QString& text, const Output& out)
{
  CTerminalWindow* terminal = CTerminalWindow::Exists() ? CTerminalWindow::Instance() : nullptr;
  if (!terminal) {
    ::Print(out, QStringLiteral("= ERROR no terminal window"));
    return false;
  }
  if (!text.isEmpty()) {
    QLineEdit* edit = terminal->GetLineEdit();
    edit->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(edit, &press);
    Settle(kDefaultWaitMs);
  }
  SettleWhile([terminal] { return terminal->GetUpdateTimer()->isActive(); });
  const char* const kShown = "driverShownLength";
  const QString all = terminal->GetText();
  const int shown = terminal->property(kShown).toInt();
  // A cleared terminal starts again from its beginning.
  const QString added = all.size() >= shown ? all.mid(shown) : all;
  terminal->setProperty(kShown, all.size());
  ::Print(out, QStringLiteral("= TERMINAL"));
  ::Print(out, CEscaped(added));
  return true;
}

// "#itrace N": from then on, after each line, once the instruction trace
// window reads no more, "= ITRACE", its status text and its first N built
// rows: view index, address, block and the block's header text
// ("#itrace 0" ends it).
class TraceRows {
public:
  void SetCount(int count) { m_count = count; }
  bool IsOn() const { return m_count > 0; }
  void Print(const Output& out) const
  {
    CInstrTraceWindow* window = CInstrTraceWindow::Exists() ? CInstrTraceWindow::Instance() : nullptr;
    if (!window) {
      ::Print(out, QStringLiteral("= ERROR no instruction trace window"));
      return;
    }
    SettleWhile([window] {
      return window->IsReadPending() || CDevice::Instance()->FindUnfinishedJob(JT_READ_SIMPLE_TRACE, nullptr) >= 0;
    });
    ::Print(out, QStringLiteral("= ITRACE"));
    ::Print(out, window->GetStatusText());
    const CFuncBlockList& blocks = window->GetBlocks();
    const U64 rows = std::min<U64>(blocks.RowCount(), U64(m_count));
    for (U64 v = 0; v < rows; ++v) {
      const int block = blocks.FindBlockOfIndex(v);
      ::Print(out, QStringLiteral("%1\t0x%2\t%3\t%4")
                     .arg(v)
                     .arg(blocks.PcAt(v), 8, 16, QLatin1Char('0'))
                     .arg(block)
                     .arg(window->GetBlockTitle(block)));
    }
  }

private:
  int m_count = 0;
};

// "#timeline on": from then on, after each line, once the timeline feeds
// and reads no more, "= TIMELINE", its status text, its status label, the
// cursor's instruction index, then one line per level: its blocks oldest
// first as "name [begin,end)" ("#timeline off" ends it). "#timeline scale
// U" shows about U instructions per pixel around the cursor, "#timeline select
// NAME" selects the newest block of the function with the canvas focused,
// "#timeline hover I" moves the pointer over instruction index I.
bool DriveTimeline(const QString& argument, const Output& out)
{
  CTimelineWindow* window = CTimelineWindow::Exists() ? CTimelineWindow::Instance() : nullptr;
  const QString verb = argument.section(QLatin1Char(' '), 0, 0);
  const QString value = argument.section(QLatin1Char(' '), 1).trimmed();
  bool ok = false;
  if (!window) {
    Print(out, QStringLiteral("= ERROR no timeline window"));
    return false;
  }
  if (verb == QLatin1String("scale")) {
    const double units = value.toDouble(&ok);
    if (ok && units > 0) {
      window->SetZoomScale(InstCountToTimescale(units, window->GetTimeFormat()));
      QMetaObject::invokeMethod(window, "OnActionGotoCursorTriggered");
      return true;
    }
  } else if (verb == QLatin1String("select") && !value.isEmpty()) {
    for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
      TimelineBlock b;
      for (U32 i = 0; TimelineBlocks::Get(level, i, &b); ++i) {
        if (window->GetBlockName(b) == value) {
          QApplication::setActiveWindow(window->GetCanvas()->window());
          window->GetCanvas()->setFocus(Qt::OtherFocusReason);
          QCoreApplication::processEvents();
          window->SelectBlock(b);
          return true;
        }
      }
    }
    Print(out, QStringLiteral("= ERROR no timeline block of ") + value);
    return false;
  } else if (verb == QLatin1String("hover")) {
    const I64 index = value.toLongLong(&ok);
    if (ok && index >= 0) {
      const double x = window->TimeToX(double(window->GetFedCount()) - double(index) + 0.5);
      const QPointF pixel = window->GetView().ToPixel(QPointF(x, window->GetView().visible.center().y()));
      QMouseEvent move(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(window->GetCanvas(), &move);
      return true;
    }
  }
  Print(out, QStringLiteral("= ERROR usage: #timeline on|off|scale U|select NAME|hover I"));
  return false;
}

class TimelineRows {
public:
  static TimelineRows& Instance()
  {
    static TimelineRows rows;
    return rows;
  }
  void SetOn(bool on) { m_on = on; }
  bool IsOn() const { return m_on; }
  void Print(const Output& out) const
  {
    CTimelineWindow* window = CTimelineWindow::Exists() ? CTimelineWindow::Instance() : nullptr;
    if (!window) {
      ::Print(out, QStringLiteral("= ERROR no timeline window"));
      return;
    }
    CInstrTraceWindow* trace = CInstrTraceWindow::Exists() ? CInstrTraceWindow::Instance() : nullptr;
    SettleWhile([window, trace] {
      return window->IsWorkPending() || (trace && trace->IsReadPending()) ||
             CDevice::Instance()->FindUnfinishedJob(JT_READ_SIMPLE_TRACE, nullptr) >= 0;
    });
    ::Print(out, QStringLiteral("= TIMELINE"));
    ::Print(out, window->GetStatusText());
    ::Print(out, window->GetStatusLabelText());
    ::Print(out, QString::number(window->GetCursorInstIdx()));
    for (U32 level = 0; level < TimelineBlocks::LevelsInUse(); ++level) {
      QStringList blocks;
      TimelineBlock b;
      for (U32 i = TimelineBlocks::Count(level); i-- > 0;) {
        if (TimelineBlocks::Get(level, i, &b))
          blocks << QStringLiteral("%1 [%2,%3)").arg(window->GetBlockName(b)).arg(b.begin).arg(b.end);
      }
      ::Print(out, QStringLiteral("%1: %2").arg(level).arg(blocks.join(QStringLiteral(" "))));
    }
  }

private:
  bool m_on = false;
};

// "#profile on": from then on, after each line, once the code profile
// window reads and refreshes no more, "= PROFILE", its status text, its
// empty-window text when it is empty, then the rows the view shows: name
// and the five figures, tab-separated, children indented by two blanks
// ("#profile off" ends it).
class ProfileRows {
public:
  static ProfileRows& Instance()
  {
    static ProfileRows rows;
    return rows;
  }
  void SetOn(bool on) { m_on = on; }
  bool IsOn() const { return m_on; }
  void Print(const Output& out) const
  {
    CCodeProfileWindow* window = CCodeProfileWindow::Exists() ? CCodeProfileWindow::Instance() : nullptr;
    if (!window) {
      ::Print(out, QStringLiteral("= ERROR no code profile window"));
      return;
    }
    SettleWhile([window] {
      return window->IsReadTimerActive() || window->GetRefreshTimer()->isActive() ||
             CDevice::Instance()->FindUnfinishedJob(JT_READ_INST_STATS, nullptr) >= 0 ||
             CDevice::Instance()->FindUnfinishedJob(JT_READ_SIMPLE_TRACE, nullptr) >= 0;
    });
    window->OnUpdateTimerTimeout();
    ::Print(out, QStringLiteral("= PROFILE"));
    ::Print(out, window->GetStatusText());
    if (window->IsEmpty()) {
      const CDevice* device = CDevice::Instance();
      const DEBUG_STATES state =
        !device->Connected.load() ? DS_NOT_CONNECTED : device->Halted.load() ? DS_HALTED : DS_RUNNING;
      ::Print(out, window->GetEmptyWindowText(state));
      return;
    }
    if (const CTreeView* view = window->GetView())
      PrintRows(out, *view, QModelIndex(), 0);
  }

private:
  void PrintRows(const Output& out, const CTreeView& view, const QModelIndex& parent, int depth) const
  {
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, CP_COL_NAME, parent);
      const QString name = index.data().toString();
      if (name.isEmpty())
        continue;
      QStringList cells{QString(2 * depth, QLatin1Char(' ')) + name};
      for (int column = CP_COL_SRC_COVERAGE; column < CP_COL_COUNT; ++column)
        cells << index.sibling(row, column).data().toString();
      ::Print(out, cells.join(QLatin1Char('\t')));
      if (view.isExpanded(index))
        PrintRows(out, view, index, depth + 1);
    }
  }

  bool m_on = false;
};

// A driver line; false when it failed.
bool RunDriverLine(const QString& line, ModalAnswerer& answerer, JobLog& jobs, TraceRows& trace, const Output& out)
{
  const QStringList words = line.mid(1).split(' ', Qt::SkipEmptyParts);
  const QString command = line.size() > 1 && line[1] != ' ' ? words.value(0) : QString();
  const QString argument = line.mid(1 + command.size()).trimmed();
  if (command.isEmpty())
    return true;  // a comment
  if (command == QLatin1String("grab")) {
    if (!argument.isEmpty() && Grab(argument))
      return true;
    Print(out, QStringLiteral("= ERROR cannot write the screenshot \"%1\"").arg(argument));
    return false;
  }
  if (command == QLatin1String("answer") && !argument.isEmpty()) {
    answerer.SetNextAnswer(argument);
    return true;
  }
  if (command == QLatin1String("leave") && argument.isEmpty()) {
    answerer.LeaveNextOpen();
    return true;
  }
  if (command == QLatin1String("grabnext") && !argument.isEmpty()) {
    answerer.SetNextGrab(argument);
    return true;
  }
  if (command == QLatin1String("uncheck") && !argument.isEmpty()) {
    answerer.AddNextUncheck(argument);
    return true;
  }
  if (command == QLatin1String("context"))
    return RunContextMenu(argument, answerer, out);
  if (command == QLatin1String("disasm"))
    return PrintDisassembly(words, out);
  if (command == QLatin1String("marks"))
    return PrintSourceMarks(words, out);
  if (command == QLatin1String("expand"))
    return ExpandSourceLine(words, out);
  if (command == QLatin1String("menu") && !argument.isEmpty())
    return OpenMenuPath(argument, out);
  if (command == QLatin1String("type"))
    return TypeIntoSource(words, argument, out);
  if (command == QLatin1String("click") && !argument.isEmpty())
    return ClickButton(argument, out);
  if (command == QLatin1String("keys"))
    return TypeKeys(argument, out);
  if (command == QLatin1String("textline"))
    return PlaceTextCursor(words, out);
  if (command == QLatin1String("rows"))
    return PrintWindowRows(argument, out);
  if (command == QLatin1String("open"))
    return OpenWindowRows(argument, out);
  if (command == QLatin1String("select"))
    return SelectWindowRow(argument, out);
  if (command == QLatin1String("memory"))
    return PrintMemoryWindow(argument, out);
  if (command == QLatin1String("export"))
    return ExportGraphSamples(words, argument, out);
  if (command == QLatin1String("samples"))
    return WaitForGraphSamples(words, argument, out);
  if (command == QLatin1String("unwind") && argument.isEmpty())
    return UnwindCallStack(out);
  if (command == QLatin1String("profile") && (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
    ProfileRows::Instance().SetOn(argument == QLatin1String("on"));
    if (ProfileRows::Instance().IsOn())
      ProfileRows::Instance().Print(out);
    return true;
  }
  if (command == QLatin1String("timeline") && (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
    TimelineRows::Instance().SetOn(argument == QLatin1String("on"));
    if (TimelineRows::Instance().IsOn())
      TimelineRows::Instance().Print(out);
    return true;
  }
  if (command == QLatin1String("timeline"))
    return DriveTimeline(argument, out);
  if (command == QLatin1String("itrace")) {
    bool ok = false;
    const int count = argument.toInt(&ok);
    if (!ok || count < 0) {
      Print(out, QStringLiteral("= ERROR usage: #itrace N"));
      return false;
    }
    trace.SetCount(count);
    if (trace.IsOn())
      trace.Print(out);
    return true;
  }
  if (command == QLatin1String("terminal"))
    return DriveTerminal(argument, out);
  if (command == QLatin1String("jobs") && (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
    jobs.SetOn(argument == QLatin1String("on"));
    return true;
  }
  if (command == QLatin1String("wait")) {
    const QString state = words.value(1);
    bool ok = true;
    const int limit = words.size() > 2 ? words[2].toInt(&ok) : kDefaultWaitMs;
    if (!ok || limit < 0 || (state != QLatin1String("halted") && state != QLatin1String("running") &&
                             state != QLatin1String("disconnected"))) {
      Print(out, QStringLiteral("= ERROR usage: #wait halted|running|disconnected [ms]"));
      return false;
    }
    if (WaitForState(state, limit))
      return true;
    Print(out, QStringLiteral("= ERROR the target is not %1").arg(state));
    return false;
  }
  Print(out, QStringLiteral("= ERROR unknown driver line: %1").arg(line));
  return false;
}

}  // namespace

int RunConsoleTestFile(const QString& path, std::FILE* out)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "cannot read the console test file %s: %s\n", QFile::encodeName(path).constData(),
                 file.errorString().toUtf8().constData());
    return 2;
  }
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  return RunConsoleTestLines(lines, [out](const QString& text) {
    std::fprintf(out, "%s\n", text.toUtf8().constData());
    std::fflush(out);
  });
}

int RunConsoleTestLines(const QStringList& lines, const std::function<void(const QString&)>& out)
{
  ModalAnswerer answerer(out);
  JobLog jobs;
  TraceRows trace;
  bool failed = false;
  QStringList startLines;
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1String("#grab ")) && !line.startsWith(QLatin1String("#answer ")))
      break;
    startLines << line.trimmed();
  }
  answerer.SetStartLines(startLines);
  Settle(kSettleLimitMs);
  WaitForFirstShow();
  int skipped = answerer.TakeStartLinesRun();
  int shown = CConsoleWindow::GetDrainedText().size();
  QString clipboard = ClipboardText();
  for (QString line : lines) {
    if (skipped > 0) {
      --skipped;
      continue;
    }
    if (line.endsWith('\r'))
      line.chop(1);
    if (line.trimmed().isEmpty())
      continue;
    if (line.startsWith('#')) {
      failed |= !RunDriverLine(line, answerer, jobs, trace, out);
    } else {
      TypeLine(line);
      if (!Settle(kSettleLimitMs)) {
        Print(out, QStringLiteral("= ERROR still busy after %1 ms").arg(kSettleLimitMs));
        failed = true;
      }
    }
    // A cleared console starts again from its beginning.
    const QString text = CConsoleWindow::GetDrainedText();
    const QString added = text.size() >= shown ? text.mid(shown) : text;
    shown = text.size();
    for (const QString& entry : added.split('\n', Qt::SkipEmptyParts))
      Print(out, entry);
    if (!line.startsWith('#') || line.startsWith(QLatin1String("#wait ")))
      Print(out, StatusLine());
    if (jobs.IsOn() && !line.startsWith(QLatin1String("#jobs ")))
      Print(out, (QStringList{QStringLiteral("= JOBS")} + jobs.Take()).join(' '));
    if (trace.IsOn() && !line.startsWith(QLatin1String("#itrace ")))
      trace.Print(out);
    if (ProfileRows::Instance().IsOn() && !line.startsWith(QLatin1String("#profile ")))
      ProfileRows::Instance().Print(out);
    if (TimelineRows::Instance().IsOn() && !line.startsWith(QLatin1String("#timeline ")))
      TimelineRows::Instance().Print(out);
    const QString copied = ClipboardText();
    if (copied != clipboard) {
      clipboard = copied;
      Print(out, QStringLiteral("= CLIPBOARD \"%1\"").arg(CEscaped(copied)));
    }
    if (CMainWindow::Instance()->IsClosing()) {
      Print(out, QStringLiteral("= CLOSED"));
      break;
    }
  }
  return failed ? 1 : 0;
}
