// A plot widget in a host window of its own with a tool bar, as the graph
// windows will hold it, shown offscreen at a fixed size with the test main's
// font.
#pragma once

#include "ui/graphs/GraphWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <memory>

namespace tarsus::test::plot {

class PlotHost {
public:
  explicit PlotHost(QSize size = QSize(800, 500))
  {
    window = std::make_unique<QMainWindow>();
    toolBar = window->addToolBar(QStringLiteral("Graph"));
    widget = new CGraphWidget(window.get());
    widget->SetFont(QApplication::font());
    window->setCentralWidget(widget);
    widget->InitToolBar(toolBar);
    window->resize(size);
    window->show();
    QApplication::processEvents();
  }

  std::unique_ptr<QMainWindow> window;
  QToolBar* toolBar = nullptr;
  CGraphWidget* widget = nullptr;

  // The host active and the canvas focused, as after a click into it: keys
  // and shortcuts reach the widget.
  void Activate()
  {
    QApplication::setActiveWindow(window.get());
    widget->GetCanvas()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
};

// A graph of a square wave of that period from 0 through end µs (values 0
// and 1, a sample at every half period), the view then brought up to date.
inline int AddSquareWave(CGraphWidget* widget, const QString& name, U64 periodUs, U64 endUs)
{
  widget->AddGraph(name, 6, QString());
  const int index = widget->GetGraphCount() - 1;
  CGraph& graph = widget->GetGraph(index);
  for (U64 t = 0, k = 0; t <= endUs; t += periodUs / 2, ++k)
    graph.AddSample(t, double(k % 2));
  if (widget->UpdateView())
    widget->GetCanvas()->update();
  QApplication::processEvents();
  return index;
}

// Mouse events as the window system delivers them: to the widget under the
// pointer or the one that holds the grab, with the held buttons, double
// clicks and the platform's context-menu events. Positions are in w's
// coordinates.
inline QPoint InWindow(const QWidget* w, QPoint pos)
{
  return w->mapTo(w->window(), pos);
}

inline void MousePress(QWidget* w, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
  QTest::mousePress(w->window()->windowHandle(), button, mods, InWindow(w, pos));
}

inline void MouseRelease(QWidget* w, Qt::MouseButton button, QPoint pos,
                         Qt::KeyboardModifiers mods = Qt::NoModifier)
{
  QTest::mouseRelease(w->window()->windowHandle(), button, mods, InWindow(w, pos));
}

inline void MouseDoubleClick(QWidget* w, Qt::MouseButton button, QPoint pos)
{
  QTest::mouseDClick(w->window()->windowHandle(), button, Qt::NoModifier, InWindow(w, pos));
}

// QTest's own move carries no modifiers; a Shift drag needs them.
inline void MouseMove(QWidget* w, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
  QWindow* window = w->window()->windowHandle();
  const QPoint local = InWindow(w, pos);
  qt_handleMouseEvent(window, local, window->mapToGlobal(local), QTestPrivate::qtestMouseButtons, Qt::NoButton,
                      QEvent::MouseMove, mods, ++QTest::lastMouseTimestamp);
  QApplication::processEvents();
}

// Press, moves in steps of at most 10 pixels, release.
inline void MouseDrag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
  MousePress(w, button, from, mods);
  const QPoint travel = to - from;
  const int steps = qMax(1, (qMax(qAbs(travel.x()), qAbs(travel.y())) + 9) / 10);
  for (int i = 1; i <= steps; ++i)
    MouseMove(w, from + travel * i / steps, mods);
  MouseRelease(w, button, to, mods);
}

// A menu's entries: texts without "&", "-" for a separator, a submenu by its
// title.
inline QStringList MenuEntries(const QMenu* menu)
{
  QStringList entries;
  for (const QAction* action : menu->actions())
    entries << (action->isSeparator() ? QStringLiteral("-") : QString(action->text()).remove('&'));
  return entries;
}

// Looks at the next popup menu from a timer of the menu's own event loop:
// its entries, each submenu's entries and checked entry; then closes it and,
// given a path such as "Time Scale>2 s / Div", triggers that entry. Arm it
// before the events that should open the menu; Opened() afterwards.
class MenuProbe {
public:
  MenuProbe()
  {
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
  }
  void Arm(const QString& pick = QString())
  {
    m_pick = pick;
    m_opened = false;
    entries.clear();
    submenus.clear();
    checked.clear();
    m_timer.start();
  }
  // Whether a menu opened since Arm; the probe stops looking.
  bool Opened()
  {
    QApplication::processEvents();
    m_timer.stop();
    return m_opened;
  }

  QStringList entries;
  QMap<QString, QStringList> submenus;
  QMap<QString, QString> checked;

private:
  void Poll()
  {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
      return;
    m_timer.stop();
    m_opened = true;
    entries = MenuEntries(menu);
    for (const QAction* action : menu->actions()) {
      if (!action->menu())
        continue;
      const QString title = QString(action->text()).remove('&');
      submenus[title] = MenuEntries(action->menu());
      for (const QAction* entry : action->menu()->actions()) {
        if (entry->isChecked())
          checked[title] = entry->text();
      }
    }
    QAction* chosen = nullptr;
    const QMenu* at = menu;
    for (const QString& name : m_pick.split('>', Qt::SkipEmptyParts)) {
      chosen = nullptr;
      for (QAction* action : at ? at->actions() : QList<QAction*>()) {
        if (QString(action->text()).remove('&') == name)
          chosen = action;
      }
      at = chosen ? chosen->menu() : nullptr;
    }
    menu->close();
    if (chosen)
      chosen->trigger();
  }

  QString m_pick;
  bool m_opened = false;
  QTimer m_timer;
};

}  // namespace tarsus::test::plot
