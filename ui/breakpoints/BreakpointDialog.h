// The "Breakpoint Properties" dialog: whether one code breakpoint is enabled,
// the implementation it may use, its condition and how that triggers, its
// skip count, its task filter and the extra actions of a hit. The breakpoint
// window loads a record, runs the dialog and takes the edited record back;
// the dialog never touches the engine. OK remembers the entered values in the
// settings (group AppData/BreakpointDialog); Cancel and Esc write nothing.
// GUI thread only.
#pragma once

#include "values/BreakpointRecord.h"
#include "ui/framework/Dialog.h"

#include <QTimer>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShowEvent;

class CBreakpointDialog : public CDialog {
  Q_OBJECT

public:
  explicit CBreakpointDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CBreakpointDialog() override;

  void SetBreakpoint(const BreakpointRecord& record);
  // A record built from the widgets, whatever the result; address and
  // location are those of the record loaded last.
  BreakpointRecord GetBreakpoint() const;

public slots:
  // Remembers the entered values, then closes with result 1.
  void accept() override;
  void OnCheckBoxExtraActionsStateChanged();
  void OnCheckBoxEnabledStateChanged();
  void OnSizeUpdateTimerTimeout();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildForm();
  QFrame* AddActionFrame(const QString& name, QLabel* label, QLineEdit* edit);
  void AlignActionLabels();
  void FillTaskFilter();
  void FillTypes();
  void SetTabOrder();
  // Only the group's title with its check box stays visible when unchecked.
  void ApplyExtraActionsLayout(bool checked);
  void WriteRememberedValues() const;

  QTimer m_SizeUpdateTimer;

  QGroupBox* m_GroupBox = nullptr;
  QLabel* m_LabelLocationStatic = nullptr;
  QLabel* m_LabelLocation = nullptr;
  QGroupBox* m_GroupBoxState = nullptr;
  QCheckBox* m_CheckBoxEnabled = nullptr;
  QGroupBox* m_GroupBoxType = nullptr;
  QComboBox* m_ComboBoxType = nullptr;
  QGroupBox* m_GroupBoxSkipCount = nullptr;
  QLineEdit* m_LineEditSkipCount = nullptr;
  QCheckBox* m_CheckBoxReloadSkip = nullptr;
  QGroupBox* m_GroupBoxTaskFilter = nullptr;
  QComboBox* m_ComboBoxTaskFilter = nullptr;
  QGroupBox* m_GroupBoxExpression = nullptr;
  QComboBox* m_ComboBoxExpression = nullptr;
  QRadioButton* m_RadioButtonTriggerWhenTrue = nullptr;
  QRadioButton* m_RadioButtonTriggerWhenChanged = nullptr;
  QGroupBox* m_GroupBoxExtraActions = nullptr;
  QFrame* m_FrameMsgBox = nullptr;
  QLabel* m_LabelMsgBox = nullptr;
  QLineEdit* m_LineEditMsgBoxText = nullptr;
  QFrame* m_FrameConsoleMsg = nullptr;
  QLabel* m_LabelConsoleMsg = nullptr;
  QLineEdit* m_LineEditConsoleText = nullptr;
  QFrame* m_FrameScriptCallback = nullptr;
  QLabel* m_LabelScriptCallback = nullptr;
  QLineEdit* m_LineEditScriptCallback = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;

  // The record loaded last: its address and location go back out.
  BreakpointRecord m_Breakpoint;
};
