// No blank where the program means a picture: on a session halted at main,
// every window is opened, every menu of the menu bar and its submenus shown,
// every tool bar shown, every window's widgets asked for their context menus
// and the disassembly export dialog opened; the icon loader then has no name
// it found no picture for.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "core/ui/Icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace {

class MainWindowIcons : public TypedConsoleSession {
protected:
  // Every menu that opens while it lives is closed again at once, so that a
  // context menu's own event loop ends.
  class MenuCloser {
  public:
    MenuCloser()
    {
      m_timer.setInterval(1);
      QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
          popup->close();
          ++closed;
        }
      });
      m_timer.start();
    }
    int closed = 0;

  private:
    QTimer m_timer;
  };

  // The menu and each submenu, shown (which builds what they build on
  // showing) and hidden again.
  static void ShowMenus(QMenu* menu, int depth = 0)
  {
    if (!menu || depth > 4)
      return;
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    for (QAction* action : menu->actions())
      ShowMenus(action->menu(), depth + 1);
    menu->hide();
  }

  // Asks each visible widget of the window for its context menu, as a right
  // click in its middle does.
  // A menu's event loop may delete widgets (an editor, a tool tip): each is
  // held by a guarded pointer.
  static void AskForContextMenus(QWidget* window)
  {
    QList<QPointer<QWidget>> widgets{window};
    for (QWidget* child : window->findChildren<QWidget*>())
      widgets << child;
    for (const QPointer<QWidget>& widget : widgets) {
      if (!widget || !widget->isVisible() || qobject_cast<QMenu*>(widget))
        continue;
      const QPoint middle = widget->rect().center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, middle, widget->mapToGlobal(middle));
      QApplication::sendEvent(widget, &event);
      QCoreApplication::processEvents();
    }
  }
};

TEST_F(MainWindowIcons, EveryWindowMenuAndToolBarFindsItsPictures)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  StartHalted();
  CMainWindow* main = CMainWindow::Instance();
  ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
  MenuCloser closer;
  // Every window of the View menu, a memory and a register window more.
  for (QAction* action : main->GetWindowActions().keys())
    action->trigger();
  main->OnActionNewMemoryWindowTriggered();
  main->OnActionNewRegisterWindowTriggered();
  Settle();
  for (QToolBar* bar : main->findChildren<QToolBar*>())
    bar->show();
  for (QAction* action : main->menuBar()->actions())
    ShowMenus(action->menu());
  // A dialog with pictures of its own, dismissed as it shows.
  const int dialogs = dismiss.Shown();
  main->findChild<QAction*>("actionFileExportDisassembly")->trigger();
  EXPECT_EQ(dismiss.Shown(), dialogs + 1);
  const int menusBefore = closer.closed;
  QList<QPointer<CWindow>> windows;
  for (CWindow* window : main->GetWindows())
    windows << window;
  for (const QPointer<CWindow>& window : windows)
    if (window)
      AskForContextMenus(window);
  Settle();
  // The walk reached the windows' own menus.
  EXPECT_GT(closer.closed, menusBefore + 10);
  const QStringList missing = GetMissingIcons();
  EXPECT_TRUE(missing.isEmpty()) << "no picture for: " << missing.join(", ").toStdString();
}

}  // namespace
