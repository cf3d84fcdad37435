// The program's timer: a QTimer of its own, so that the windows' timers can
// be told from those Qt makes inside its widgets. GUI thread only.
#pragma once

#include <QTimer>

class CTimer : public QTimer {
  Q_OBJECT

public:
  explicit CTimer(QObject* parent = nullptr);
};
