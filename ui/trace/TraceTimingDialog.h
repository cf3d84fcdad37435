// The modal "Trace Timing" dialog: whether the delays of the trace port's data
// lines D0 to D3 are overridden and, if so, each line's delay between -5 ns and
// +5 ns in steps of 50 ps. The trace settings dialog owns it, opens it and
// reads its summary, change test and Project.SetTraceTiming line. The values
// live in the system variables VAR_TRACE_OVERRIDE_TIMINGS and
// VAR_TRACE_PORT_DELAY_0..3 (signed picoseconds); Ok runs the changed line
// through the console and then stores the override flag itself. A stored
// delay the lists lack (beyond +-5 ns or between steps) joins all four lists,
// so a plain Close never overwrites it. GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;

class CTraceTimingDialog : public CDialog {
  Q_OBJECT

public:
  enum : int { LINE_COUNT = 4, DEFAULT_DELAY_PS = 2000 };

  explicit CTraceTimingDialog(QWidget* parent);

  // The number of data lines in use (1, 2 or 4); the trace settings dialog
  // sets the width chosen there before each opening.
  void SetPortWidth(int width) { m_portWidth = width; }
  int GetPortWidth() const { return m_portWidth; }

  // "Default", "Delay +2.00 ns" or "D0 +1.00ns, D1 +1.50ns", from the
  // variables (and, per line, the lists).
  QString GetSummaryText() const;
  // The lists or the override box differ from the variables.
  bool IsModified() const;
  // At most one Project.SetTraceTiming line. Mode 0 always, 1 when changed,
  // 2 when the stored setting is not the default (as project code); other
  // modes none.
  QStringList GetCommandLines(U32 mode) const;
  void AddCommandLines(U32 mode, QStringList& list) const;
  // The delay of line 0-3 in ps (another line number reads line 0); 2,000
  // while "Override Timings" is off.
  int GetDelay(int line) const;

  // The boxes and lists from the variables; a delay the lists lack is added.
  void LoadFromSysVars();
  // Rows shown per port width; with identical delays D1-D3 follow D0.
  void UpdateControls();
  // Ok: runs the mode 1 line through the console, then stores the override flag.
  void ApplyChangedSettings();

  QComboBox* GetDelayList(int line) const;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnComboBoxDelayValueChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnCheckBoxIdenticalDelaysClicked();
  void OnCheckBoxOverrideTimingsClicked();

private:
  void BuildForm();
  void InitConnections();
  // Selects the entry of ps in the list, inserting it at its sorted place in
  // all four lists when they lack it.
  void SelectDelay(int line, int ps);

  int m_portWidth = 4;
  QFrame* m_frameOuter = nullptr;
  QCheckBox* m_checkBoxOverrideTimings = nullptr;
  QFrame* m_frameTraceTiming = nullptr;
  QCheckBox* m_checkBoxIdenticalDelays = nullptr;
  QFrame* m_frameDelays = nullptr;
  QFrame* m_frameDelay[LINE_COUNT] = {};
  QLabel* m_labelDelay[LINE_COUNT] = {};
  QComboBox* m_comboBoxDelay[LINE_COUNT] = {};
  QDialogButtonBox* m_buttonBox = nullptr;
};

// The delay as nanoseconds with two decimals and a sign for positive values:
// 2,000 gives "+2.00 ns" (blank) or "+2.00ns"; -150 "-0.15 ns"; 0 "0.00 ns".
QString FormatTraceDelay(int ps, bool blank);
// Empties the list, fills it with -5,000 ps to +5,000 ps in steps of 50 ps
// (201 entries, each with its value in ps as item data) and selects +2.00 ns.
void FillTraceDelayList(QComboBox* list);
