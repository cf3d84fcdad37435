// The option box: a flat group box that edits a list of system variables.
// Each yes/no variable is a check box; every other is an entry of a name
// list beside a value chooser and a reset button. Every change is applied at
// once through the command Edit.Preference; the box keeps no pending state.
// GUI thread only.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QMap>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

class CVariableBox : public QGroupBox {
  Q_OBJECT

public:
  explicit CVariableBox(QWidget* parent = nullptr);
  ~CVariableBox() override;

  // Indices into the system-variable table; each must be below 84.
  void SetVariables(const QList<int>& indices);
  // The variable of the name list's current entry; -1 when there is none.
  int GetSelectedVarIndex() const;

  QFrame* GetCheckBoxFrame() const { return m_FrameCheckboxes; }
  QFrame* GetVariablesFrame() const { return m_FrameVariables; }
  QComboBox* GetNameList() const { return m_ComboBoxName; }
  QComboBox* GetValueChooser() const { return m_ComboBoxValue; }
  QToolButton* GetResetButton() const { return m_ButtonReset; }
  QList<QCheckBox*> GetCheckBoxes() const { return m_CheckBoxes.keys(); }

private slots:
  void OnItemSelected();
  void OnButtonResetClicked();
  void OnComboBoxValueTextChanged();
  void OnCheckBoxStateChanged();

private:
  void UpdateCheckBoxes(const QList<int>& indices);
  void UpdateComboBoxItems(const QList<int>& indices);
  void UpdateResetButton(int index);

  QFrame* m_FrameCheckboxes = nullptr;
  QFrame* m_FrameVariables = nullptr;
  QComboBox* m_ComboBoxName = nullptr;
  QComboBox* m_ComboBoxValue = nullptr;
  QFrame* m_FrameValueChooser = nullptr;
  QToolButton* m_ButtonReset = nullptr;
  QMap<QCheckBox*, int> m_CheckBoxes;
  QLineEdit* m_ConnectedEdit = nullptr;  // the line edit whose editingFinished() is connected
};
