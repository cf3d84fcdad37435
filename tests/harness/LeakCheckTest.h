// A window that leaks from inside Qt's own calls, for the leak check's test:
// an object without parent made in a slot, a buffer made in a paint.
#pragma once

#include <QWidget>

class LeakyWindow : public QWidget {
  Q_OBJECT
public:
  bool HasLeakedBoth() const { return m_ticked && m_painted; }

public slots:
  void OnTick();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_ticked = false;
  bool m_painted = false;
};
