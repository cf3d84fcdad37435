// The project-warnings dialog: the warnings a project collected, in a list,
// above a row of buttons.
#pragma once

#include "ui/framework/Dialog.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QListWidget;

class CWarningsDialog : public CDialog {
  Q_OBJECT

public:
  explicit CWarningsDialog(QWidget* parent);

  void AddWarning(const QString& text);
  QDialogButtonBox* GetButtonBox() const { return m_ButtonBox; }
  QListWidget* GetList() const { return m_List; }
  // Open becomes "Edit", Retry "Ignore && Do Not Show Again".
  void SetupButtons();
  // Runs the dialog; its result.
  int Exec(const QString& title, const QString& text);

private slots:
  void OnButtonClicked(QAbstractButton* button);

private:
  QLabel* m_Label;
  QListWidget* m_List;
  QDialogButtonBox* m_ButtonBox;
};
