// The receiver of the windows' command signals, on which the console's echo
// hangs; a plain object, so the echo needs no console widget.
#pragma once

#include <QObject>

class QAction;

class CCommandEcho : public QObject {
  Q_OBJECT

public:
  static CCommandEcho* Instance();

public slots:
  void OnActionTriggered(QAction* action);
  void OnActionPerformed(QAction* action);
};
