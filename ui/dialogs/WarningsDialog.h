// The project-warnings dialog: the problems a project file showed (or a
// download failed with), one list entry each, under a heading and above a
// row of buttons; it returns how the user closed it. Edit opens the project
// file on the desktop and leaves the dialog open.
#pragma once

#include "ui/framework/Dialog.h"

#include <QPoint>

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
  QLabel* GetLabel() const { return m_Label; }
  // Open becomes "Edit", Retry "Ignore && Do Not Show Again", where they exist.
  void SetupButtons();
  // Runs the dialog: 1 after a button that accepts, 0 after Cancel or the
  // title bar, 2 after Escape.
  int Exec(const QString& title, const QString& text);
  // Centred on the active window (the mouse cursor without one), raised by a title bar.
  QPoint GetShowPos() const;

private slots:
  void OnButtonClicked(QAbstractButton* button);

private:
  QLabel* m_Label;
  QListWidget* m_List;
  QDialogButtonBox* m_ButtonBox;
};
