// The data breakpoint dialog: where to watch (an expression, or an address
// with an address mask), the access that triggers (type and size) and an
// optional value condition (value and value mask). The breakpoint window
// loads a record, sets the mode (0 set, 1 edit), runs the dialog and after OK
// takes the record the fields describe. OK is enabled only while the fields
// describe a data breakpoint. The field contents are remembered in the
// settings (group AppData/DataBreakpointDialog) when the dialog is destroyed,
// after OK and Cancel alike. GUI thread only.
#pragma once

#include "values/BreakpointRecord.h"
#include "ui/framework/Dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CWatchpointDialog : public CDialog {
  Q_OBJECT

public:
  explicit CWatchpointDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  // Remembers the field contents for the next dialog.
  ~CWatchpointDialog() override;

  // Location (expression or address), access type and access size from the
  // record. In edit mode (either order of this and SetMode) the address
  // mask and the value condition are the record's too; when setting a new
  // data breakpoint they keep the remembered contents.
  void SetDataBreakpoint(const DataBreakpointRecord& record);
  // 0: "Set Data Beakpoint"; 1: "Edit Data Breakpoint", the location fixed.
  void SetMode(int mode);
  int GetMode() const { return m_Mode; }
  // The record the fields describe; the default record (state
  // BP_STATE_UNKNOWN) when they describe none.
  DataBreakpointRecord GetDataBreakpoint() const;
  // The location is an address and mask rather than an expression: the
  // caller picks the address form of the Break commands.
  bool IsManualLocation() const;

public slots:
  void OnRadioGroupSelectionChanged();
  void OnCheckboxIgnoreValueClicked();
  void OnComboBoxExpressionTextChanged();
  void OnInputFieldTextChanged();

private:
  void BuildForm();
  void Init();
  void ConnectSignals();
  void LoadRememberedValues();
  void WriteRememberedValues() const;
  // The record's address mask and value condition into the fields.
  void ApplyRecordConditions();
  void UpdateState();
  void FitHeight();

  QGroupBox* m_GroupBoxDataLocation = nullptr;
  QButtonGroup* m_ButtonGroup = nullptr;
  QRadioButton* m_RadioButtonExpression = nullptr;
  QRadioButton* m_RadioButtonManual = nullptr;
  QFrame* m_FrameExpression = nullptr;
  QLabel* m_LabelExpression = nullptr;
  QComboBox* m_ComboBoxExpression = nullptr;
  QFrame* m_FrameAddress = nullptr;
  QLabel* m_LabelAddress = nullptr;
  QLineEdit* m_EditBoxAddress = nullptr;
  QLabel* m_LabelAddrMask = nullptr;
  QComboBox* m_ComboBoxAddrMask = nullptr;
  QGroupBox* m_GroupBoxAccessCondition = nullptr;
  QComboBox* m_ComboBoxAccessType = nullptr;
  QFrame* m_FrameAccessSize = nullptr;
  QLabel* m_LabelAccessSize = nullptr;
  QComboBox* m_ComboBoxAccessSize = nullptr;
  QGroupBox* m_GroupBoxValueCondition = nullptr;
  QCheckBox* m_CheckBoxIgnoreValue = nullptr;
  QFrame* m_FrameValue = nullptr;
  QLabel* m_LabelValue = nullptr;
  QLineEdit* m_EditBoxValue = nullptr;
  QLabel* m_LabelValueMask = nullptr;
  QComboBox* m_ComboBoxValueMask = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;

  int m_Mode = 0;
  // The record loaded last, for edit mode's mask and value condition.
  DataBreakpointRecord m_Record;
  bool m_HasRecord = false;
};
