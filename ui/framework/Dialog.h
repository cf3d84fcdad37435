// The base of the program's dialogs: a stored result that survives closing,
// Escape closing with the result 2, and a close button that only hides.
#pragma once

#include <QDialog>

class CDialog : public QDialog {
  Q_OBJECT

public:
  explicit CDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // The stored result when there is one, else the dialog's own result.
  virtual int GetResult() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  int m_Result = -1;  // -1: none stored
};
