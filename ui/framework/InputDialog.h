// The small modal dialog that asks for one text (line edit) or one choice
// from a list (combo box), titled from the action that opened it. Callers
// set it up, run it once through GetText or GetItem and delete it; an empty
// answer means nothing was entered (Cancel, close button or Escape).
#pragma once

#include "ui/framework/Dialog.h"

#include <QDialogButtonBox>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QTextEdit;

class CInputDialog : public CDialog {
  Q_OBJECT

public:
  explicit CInputDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // The text without "&" and "...": "&Go To Time..." gives "Go To Time".
  void SetTitle(const QString& text);
  // The group box around the input shows only with a title.
  void SetLabel(const QString& title);
  // The help below the input shows only when not empty; it widens the dialog.
  void SetHelpText(const QString& text);
  void SetButtons(QDialogButtonBox::StandardButtons buttons);
  void SetTextValue(const QString& text);
  void SetItems(const QStringList& items, int current);

  // Runs the dialog with the line edit: its text when accepted, else "".
  QString GetText();
  // Runs the dialog with the combo box: the chosen text when accepted, else "".
  QString GetItem();

  // Every button as wide as the widest.
  void EqualizeButtonWidths();
  void UpdateLayout();
  QPoint GetShowPos() const;
  QSize sizeHint() const override;

  QLineEdit* GetLineEdit() const { return m_LineEdit; }
  QComboBox* GetComboBox() const { return m_ComboBox; }
  QDialogButtonBox* GetButtonBox() const { return m_ButtonBox; }
  QCheckBox* GetCheckBox() const { return m_CheckBox; }

signals:
  void TextValueChanged(const QString& text);

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnTextValueChanged(const QString& text);
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void InitUi();
  int RunWith(QWidget* input);

  QGroupBox* m_GroupBox = nullptr;
  QLineEdit* m_LineEdit = nullptr;
  QComboBox* m_ComboBox = nullptr;
  QFrame* m_FrameHelp = nullptr;
  QTextEdit* m_EditHelp = nullptr;
  QCheckBox* m_CheckBox = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
};
