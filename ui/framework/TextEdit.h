// A text edit for value displays (the memory window): disabled, it keeps the
// base colour instead of turning grey, and Ctrl with the mouse wheel neither
// zooms nor scrolls.
#pragma once

#include <QTextEdit>

class CTextEdit : public QTextEdit {
  Q_OBJECT

public:
  explicit CTextEdit(QWidget* parent = nullptr);

protected:
  void wheelEvent(QWheelEvent* event) override;
};
