// The base of every debugger window. What exists of it so far: the virtual
// operations that the shared helpers call on any window, the connection of
// command actions that lets the console follow every command, and the
// window's Clear action.
#pragma once

#include "device/DeviceEventListener.h"

#include <QMainWindow>

class QAction;

class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT

public:
  explicit CWindow(QWidget* parent = nullptr);

  // Refreshes the enabled states of the window's actions.
  virtual void UpdateActions();
  // What the window's "Clear" action clears, for its confirmation question.
  virtual QString GetClearAllPostfix() const;

  // Connects sender's signal to receiver's slot (SIGNAL/SLOT texts). For an
  // action's triggered() the window's ActionTriggered comes before the slot
  // and ActionPerformed after it; other connections are plain.
  virtual bool Connect(QObject* sender, const char* signal, QObject* receiver, const char* slot);

signals:
  void ActionTriggered(QAction* action);
  void ActionPerformed(QAction* action);

protected slots:
  void OnActionTriggered();
  void OnActionPerformed();

public:
  // The action "Clear", which runs Clear(); made on first use.
  QAction* GetClearAction();

public slots:
  virtual void Clear();

private:
  QAction* m_clearAction = nullptr;
};
