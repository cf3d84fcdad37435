// Every key press, context menu and focus change of the application passes
// the main window: ESC returns the focus to the source view unless something
// else owns the keyboard, alternative hot keys run their command, context
// menus open once per click, the Window menu shows windows and documents.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ScriptHost.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/MessageBox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// A debug window with a button to hold the focus; it may claim ESC for
// itself and counts the context menus it is asked for.
class EventsTestWindow : public CWindow {
public:
  EventsTestWindow(QWidget* parent, const QString& name) : CWindow(parent, name)
  {
    button = new QPushButton("inside", this);
    setCentralWidget(button);
  }
  bool IsEscKeyOpActive() const override { return escOp; }
  void ShowContextMenu(QPoint) override { ++menus; }

  QPushButton* button = nullptr;
  bool escOp = false;
  int menus = 0;
};

// Counts the key presses that reach it.
class EventsKeyCounter : public QPushButton {
public:
  using QPushButton::QPushButton;
  int presses = 0;

protected:
  void keyPressEvent(QKeyEvent* event) override
  {
    ++presses;
    QPushButton::keyPressEvent(event);
  }
};

// The source window passes its focus on to its editor.
bool EventsFocusInSourceWindow(CMainWindow* window)
{
  QWidget* focused = QApplication::focusWidget();
  return focused && (focused == window->GetSourceWindow() || window->GetSourceWindow()->isAncestorOf(focused));
}

class ApplicationEvents : public testing::Test {
protected:
  static void SetUpTestSuite() { s_eventsEnvironment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_eventsEnvironment;
  }

  void SetUp() override
  {
    m_window = CMainWindow::Instance();
    // Whatever the first show opens is dismissed: these cases start after it.
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    m_window->show();
    for (int round = 0; round < 30000 && !m_window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(m_window->IsFirstShowDone());
    QApplication::setActiveWindow(m_window);
    m_window->GetSourceWindow()->show();
  }
  void TearDown() override
  {
    m_window->CloseWithoutQuestions();
    delete m_window;
  }

  // Gives the widget the focus and lets the focus events arrive.
  static void Focus(QWidget* widget)
  {
    widget->setFocus();
    QApplication::processEvents();
  }
  static bool PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    return QApplication::sendEvent(target, &press);
  }

  inline static GuiRunEnvironment* s_eventsEnvironment = nullptr;
  CMainWindow* m_window = nullptr;
};

struct EscCase {
  const char* name;
  // Sets the case up; the widget that has the focus when ESC is pressed.
  std::function<QWidget*(CMainWindow*, EventsTestWindow*, std::unique_ptr<QDialog>&)> prepare;
  bool consumed;
};

void PrintTo(const EscCase& c, std::ostream* os)
{
  *os << c.name;
}

class EscKey : public ApplicationEvents, public testing::WithParamInterface<EscCase> {};

TEST_P(EscKey, ReturnsTheFocusToTheSourceViewUnlessTheKeyboardIsTaken)
{
  auto* other = new EventsTestWindow(m_window, "Escape Test");
  other->show();
  m_window->AddWindow(other);
  std::unique_ptr<QDialog> dialog;
  QWidget* focused = GetParam().prepare(m_window, other, dialog);
  ASSERT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(m_window->OnESCKeyPressed(), GetParam().consumed);
  QApplication::processEvents();
  if (GetParam().consumed)
    EXPECT_TRUE(EventsFocusInSourceWindow(m_window));
  else
    EXPECT_EQ(QApplication::focusWidget(), focused);
  delete other;
}

INSTANTIATE_TEST_SUITE_P(
  Cases, EscKey,
  testing::Values(
    EscCase{"LineEditFocused",
            [](CMainWindow* w, EventsTestWindow*, std::unique_ptr<QDialog>&) -> QWidget* {
              auto* edit = new QLineEdit(w);
              edit->show();
              edit->setFocus();
              QApplication::processEvents();
              return edit;
            },
            false},
    EscCase{"ModalDialogOpen",
            [](CMainWindow* w, EventsTestWindow* other, std::unique_ptr<QDialog>& dialog) -> QWidget* {
              other->button->setFocus();
              QApplication::processEvents();
              dialog = std::make_unique<QDialog>(w);
              dialog->setModal(true);
              dialog->show();
              QApplication::processEvents();
              auto* button = new QPushButton("in the dialog", dialog.get());
              button->show();
              button->setFocus();
              QApplication::setActiveWindow(dialog.get());
              QApplication::processEvents();
              return QApplication::focusWidget();
            },
            false},
    EscCase{"WindowWithItsOwnEscOperation",
            [](CMainWindow*, EventsTestWindow* other, std::unique_ptr<QDialog>&) -> QWidget* {
              other->escOp = true;
              other->button->setFocus();
              QApplication::processEvents();
              return other->button;
            },
            false},
    EscCase{"AnyOtherWidget",
            [](CMainWindow*, EventsTestWindow* other, std::unique_ptr<QDialog>&) -> QWidget* {
              other->button->setFocus();
              QApplication::processEvents();
              return other->button;
            },
            true}),
  [](const testing::TestParamInfo<EscCase>& info) { return info.param.name; });

// The ESC key itself, pressed in a window without an ESC operation.
TEST_F(ApplicationEvents, PressingEscMovesTheFocusToTheSourceView)
{
  auto* other = new EventsTestWindow(m_window, "Escape Key Test");
  other->show();
  m_window->AddWindow(other);
  Focus(other->button);
  EXPECT_TRUE(PressKey(other->button, Qt::Key_Escape));
  QApplication::processEvents();
  EXPECT_TRUE(EventsFocusInSourceWindow(m_window));
  delete other;
}

// F6 is the alternative key of Debug.Halt's Ctrl+F5: the main window takes
// it (the command itself refuses without a target); a key that is no
// alternative key reaches the widget, and so does "=", the alternative key
// of zoom commands whose windows are not built yet (stand-in actions).
TEST_F(ApplicationEvents, AlternativeKeysNeverReachTheWidget)
{
  auto* target = new EventsKeyCounter("keys", m_window);
  target->show();
  Focus(target);
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    int presses;
  } keys[] = {{Qt::Key_F6, Qt::NoModifier, 0}, {Qt::Key_F7, Qt::NoModifier, 1}, {Qt::Key_F6, Qt::ShiftModifier, 2},
              {Qt::Key_F6, Qt::NoModifier, 2}, {Qt::Key_Equal, Qt::NoModifier, 3}};
  for (const auto& k : keys) {
    PressKey(target, k.key, k.modifiers);
    EXPECT_EQ(target->presses, k.presses) << QKeySequence(k.key | int(k.modifiers)).toString().toStdString();
  }
  delete target;
}

// "=" is the alternative key of the zoom commands' "+", but typed into a
// text field it is a character.
TEST_F(ApplicationEvents, TextFieldsKeepTheirCharacters)
{
  auto* edit = new QLineEdit(m_window);
  edit->show();
  Focus(edit);
  ASSERT_TRUE(m_window->IsTextInputOrBlocked());
  QKeyEvent equal(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier, "=");
  QApplication::sendEvent(edit, &equal);
  EXPECT_EQ(edit->text(), "=");
  delete edit;
  EXPECT_FALSE(m_window->IsTextInputOrBlocked()) << "the focus left the field";
}

TEST_F(ApplicationEvents, AltShiftSFocusesTheSourceWindow)
{
  auto* other = new EventsTestWindow(m_window, "Focus Test");
  other->show();
  Focus(other->button);
  ASSERT_EQ(QApplication::focusWidget(), other->button);
  // The same key then shows the memory usage window, its hot key, which
  // takes the focus in turn.
  bool sourceFocused = false;
  const QMetaObject::Connection watching =
    QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
      QWidget* source = m_window->GetSourceWindow();
      sourceFocused = sourceFocused || (now && (now == source || source->isAncestorOf(now)));
    });
  PressKey(other->button, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
  QApplication::processEvents();
  QObject::disconnect(watching);
  EXPECT_TRUE(sourceFocused);
  delete other;
}

// The window under the cursor opens its menu once for the two events of one
// click; a click elsewhere and a menu from the keyboard open it again.
TEST_F(ApplicationEvents, OneContextMenuPerPosition)
{
  auto* other = new EventsTestWindow(m_window, "Menu Test");
  other->setGeometry(200, 200, 200, 150);
  other->show();
  other->raise();
  QApplication::processEvents();
  const QPoint local = m_window->mapFromGlobal(other->mapToGlobal(QPoint(50, 50)));
  const struct {
    QContextMenuEvent::Reason reason;
    QPoint offset;
    int menus;
  } events[] = {{QContextMenuEvent::Mouse, {0, 0}, 1},
                {QContextMenuEvent::Mouse, {0, 0}, 1},
                {QContextMenuEvent::Mouse, {5, 5}, 2},
                {QContextMenuEvent::Keyboard, {5, 5}, 3}};
  for (const auto& e : events) {
    QContextMenuEvent event(e.reason, local + e.offset, m_window->mapToGlobal(local + e.offset));
    QApplication::sendEvent(m_window, &event);
    EXPECT_EQ(other->menus, e.menus);
  }
  delete other;
}

// An entry naming a window runs Window.Show with the window's name; any other
// entry names a document, which becomes the source window's current one.
TEST_F(ApplicationEvents, WindowMenuEntries)
{
  QStringList shown;
  // Before the handler: the console's echo clears the arguments after it.
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&](QAction* a) {
    if (a == GetCommandAction(kWindowShow))
      shown << GetCommandArgs(kWindowShow).join(',');
  });
  auto* dock = new QDockWidget("Menu && Test", m_window);
  dock->setObjectName("Menu & Test");
  auto* listed = new EventsTestWindow(dock, "Menu & Test");
  dock->setWidget(listed);
  m_window->AddWindow(listed);
  QAction window("&Menu && Test", nullptr);
  m_window->OnWindowMenuActionTriggered(&window);
  EXPECT_EQ(shown, QStringList{"Menu & Test"});

  CSourceWindow* source = m_window->GetSourceWindow();
  source->Open("/work/a/first.c");
  source->Open("/work/a/second.c");
  ASSERT_EQ(source->GetActiveFile().fileName, "second.c");
  QAction document("&1 first.c*", nullptr);
  m_window->OnWindowMenuActionTriggered(&document);
  EXPECT_EQ(source->GetActiveFile().fileName, "first.c");
  EXPECT_EQ(shown.size(), 1);
  QAction unknown("&2 third.c", nullptr);
  m_window->OnWindowMenuActionTriggered(&unknown);
  EXPECT_EQ(source->GetActiveFile().fileName, "first.c");
}

// Regaining the focus reloads a project script changed on disk.
TEST_F(ApplicationEvents, RegainingTheFocusReloadsAChangedScript)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("focus.tdebug");
  auto write = [&](const char* body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("void OnProjectLoad (void) {\n") + body + "\n}\n");
  };
  write("");
  ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
  write("  Util.Log(\"changed\");");
  // A later modification time than the load saw.
  QFile touched(path);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
  touched.close();
  emit qApp->focusChanged(nullptr, m_window->GetSourceWindow());
  EXPECT_TRUE(KScript::GetScriptText().contains("changed"));
  KScript::Reset();
}

// Regaining the focus offers to reload a program file changed on disk; a
// focus change inside the application does not look.
TEST_F(ApplicationEvents, RegainingTheFocusChecksTheProgramFile)
{
  QTemporaryDir dir;
  const QString program = dir.filePath("program.elf");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(tarsus::test::FirmwareDir()) + "/demo_mps2_soft_O0_d5.elf", program));
  ASSERT_GE(PerformCommand(kFileOpen, program), 0);
  ASSERT_EQ(m_window->GetCurrentProgramPath(), program);
  QFile touched(program);
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
  touched.close();
  QStringList asked;
  ModalAnswer<CMessageBox> no([&](CMessageBox* box) {
    asked << box->windowTitle().trimmed();
    box->GetButtonBox()->button(QDialogButtonBox::No)->click();
  });
  emit qApp->focusChanged(m_window->GetSourceWindow(), m_window);
  EXPECT_TRUE(asked.isEmpty());
  emit qApp->focusChanged(nullptr, m_window->GetSourceWindow());
  EXPECT_EQ(asked, QStringList{"Reload Program File"});
  ElfApi::Close();
}

}  // namespace
