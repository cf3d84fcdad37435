// The receiver of the windows' command signals, on which the console's echo
// hangs; a plain object, so the echo needs no console widget.
#pragma once

#include <QList>
#include <QObject>

class QAction;

class CCommandEcho : public QObject {
  Q_OBJECT

public:
  static CCommandEcho* Instance();

  // The listening windows in the order they were added, each once; a
  // destroyed window drops out.
  const QList<QObject*>& GetListeners() const { return m_listeners; }
  void AddListener(QObject* window);
  void RemoveListener(QObject* window);

public slots:
  void OnActionTriggered(QAction* action);
  void OnActionPerformed(QAction* action);

private:
  QList<QObject*> m_listeners;
};
