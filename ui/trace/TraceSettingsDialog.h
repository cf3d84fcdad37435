// The modal "Trace Settings" dialog: the target's trace source and the
// settings of that source. Trace pins: time stamps, CPU frequency, port
// width, maximum instruction count and the data-line delays (through the
// trace timing dialog). SWO: time stamps, CPU frequency (measured on a halted
// target) and an SWO speed among those the probe can make at that frequency.
//
// The dialog stores no value itself: each setting becomes a command line.
// Close runs the lines of changed settings through the console; Save also
// writes the lines of every setting that differs from its default into the
// project's dialog-generated settings. A field the dialog cannot read (a typo,
// a negative count, an SWO page without probe support) stands for its
// variable's current value: it makes no line and no change. GUI thread only.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"
#include "ui/framework/Dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSpinBox;
class CTraceFileDialog;
class CTraceTimingDialog;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The values of VAR_TRACE_SOURCE, which are also the source list's indices.
enum TRACE_SOURCES : int {
  TRACE_SOURCE_NONE = 0,
  TRACE_SOURCE_ETM = 1,  // "Trace Pins"
  TRACE_SOURCE_ETB = 2,  // "Trace Buffer"
  TRACE_SOURCE_SWO = 3,
};

// Which settings a list of command lines holds.
enum TRACE_LINE_MODES : U32 {
  TRACE_LINES_ALL = 0,
  TRACE_LINES_CHANGED = 1,      // the dialog differs from the variable: run by Close and Save
  TRACE_LINES_NON_DEFAULT = 2,  // the variable differs from its default: written by Save (as project code)
};

class CTraceSettingsDialog : public CDialog, public CDeviceEventListener {
  Q_OBJECT

public:
  explicit CTraceSettingsDialog(QWidget* parent);

  // The command lines of the mode, in the order source, port or SWO settings.
  QStringList GetCommandLines(U32 mode) const;
  bool IsModified() const;

  // The fields as values. The count and the frequency read as their variable
  // while their text is the one loaded, else rounded to the nearest integer;
  // ok is false for a text that names no value (an unreadable text, a negative
  // number, a frequency of 0), for which the getters answer the variable.
  U64 ReadMaxInstCount(bool* ok) const;
  U64 ReadCpuClock(bool* ok) const;
  U64 GetMaxInstCount() const;
  // No line is made for a frequency of 0.
  U64 GetCpuClock() const;
  // 0 for Auto; the variable when the probe has no SWO.
  U32 GetSWOCpuSpeed() const;
  // 0 for Auto; the variable when the probe has no SWO or the text is unreadable.
  I32 GetSWOSpeed() const;

  // The program-wide flag that enables Save: set while a shown dialog differs
  // from the variables, cleared only by a successful Save.
  static bool IsUnsaved();
  static void ResetUnsaved();

  // For the tests.
  CTraceTimingDialog* GetTimingDialog() const { return m_timingDialog; }
  CTraceFileDialog* GetFileDialog() const { return m_fileDialog; }
  QPushButton* GetSaveButton() const;
  QPushButton* GetCloseButton() const;

  // Device-event listener: the compatible SWO speeds and the measured core speed.
  void OnDeviceGetSWOSpeedsDone(U32 cpuHz, U32 count, U32* speeds) override;
  void OnDeviceMeasureCoreSpeedDone(U32 speed) override;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnComboBoxTracePortWidthIndexChanged();
  void OnComboBoxTraceSourceIndexChanged();
  void OnCheckBoxTimeStampsClicked();
  void OnButtonSaveClicked();
  void OnButtonCloseClicked();
  void OnButtonTraceTimingClicked();
  void OnButtonTraceFileClicked();
  void OnSpinBoxCPUClockValueChanged();
  void OnEditBoxCPUClockTextChanged();
  void OnActionAutoSelectSWOSpeedTriggered();
  void OnActionAutoSelectCpuSpeedTriggered();

private:
  void InitUi();
  QWidget* BuildTracePortPage();
  QWidget* BuildSWOPage();
  void InitConnections();

  void LoadFromSysVars();
  void LoadTracePortPage();
  void ShowSourcePage(int source);
  void UpdateControls();
  void UpdateSWOControls();
  bool IsTracePortModified() const;
  bool IsSWOSupported() const;
  // The selected width (1, 2 or 4).
  int GetPortWidth() const;

  void SetSWOCpuSpeed(U32 hz);
  void SelectSWOSpeed(U32 hz);
  void FillSWOSpeeds(const QList<U32>& speeds);

  void AddCommandLines(U32 mode, QStringList& list) const;
  void AddTraceSourceLine(U32 mode, QStringList& list) const;
  void AddTracePortLines(U32 mode, QStringList& list) const;
  void AddSWOLines(U32 mode, QStringList& list) const;
  // Warns about each field of the chosen source whose text names no value.
  void WarnUnreadableFields() const;
  void ApplyChangedSettings();

  CTraceTimingDialog* m_timingDialog = nullptr;
  CTraceFileDialog* m_fileDialog = nullptr;
  bool m_loading = false;
  // The texts as loaded: while a field still shows it, it reads as its variable.
  QString m_loadedMaxInstCnt;
  QString m_loadedCpuClock;

  QComboBox* m_comboBoxTraceSource = nullptr;
  QStackedWidget* m_stackedWidget = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;
  // Trace pins page.
  QWidget* m_pageTracePort = nullptr;
  QCheckBox* m_checkBoxTimestamps = nullptr;
  QGroupBox* m_groupBoxCoreClock = nullptr;
  QLineEdit* m_editBoxCpuClock = nullptr;
  QComboBox* m_comboBoxTracePortWidth = nullptr;
  QLineEdit* m_editBoxMaxInstCnt = nullptr;
  QLineEdit* m_editBoxTraceTiming = nullptr;
  QToolButton* m_buttonTraceTiming = nullptr;
  QGroupBox* m_groupBoxTraceFile = nullptr;
  QLineEdit* m_editBoxTraceFile = nullptr;
  QToolButton* m_buttonTraceFile = nullptr;
  // SWO page.
  QWidget* m_pageSWO = nullptr;
  QCheckBox* m_checkBoxTimestampsSWO = nullptr;
  QCheckBox* m_checkBoxAutoSelectCpuClock = nullptr;
  CSpinBox* m_spinBoxCpuClockSWO = nullptr;
  QCheckBox* m_checkBoxAutoSelectSWOClock = nullptr;
  QComboBox* m_comboBoxSWOClock = nullptr;
};

// Whether a line for the variable is due: mode 0 always, 1 when value differs
// from the variable (in its own width), 2 when the variable is not at its
// default; never for another mode or an index of 84 or more.
bool IsSettingLineDue(int index, U64 value, U32 mode);
// The Edit.SysVar line (name, unsigned decimal value) when due, as project
// code in mode 2; 0, or -1 with the line untouched.
int MakeSysVarLine(U32 mode, int index, U64 value, QString& line);
// The port width's value names ("1 bit", "2 bit", "4 bit").
void FillPortWidthList(QComboBox* list);
// "None", "Trace Pins", "Trace Buffer" or "SWO"; empty for another index.
QString GetTraceSourceName(int index);
