// The modal "Trace File" dialog: whether recorded trace data also goes into a
// file, its path, its size limit and whether recording stops (keep the start)
// or continues (keep the end) at that limit. The trace settings dialog owns
// one as a child and takes its summary, change test and Project.SetTraceFile
// line from the fields as loaded from the system variables. Ok runs the
// changed line through the console and stores the enable flag itself.
// GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLineEdit;
class QRadioButton;
class QToolButton;

class CTraceFileDialog : public CDialog {
  Q_OBJECT

public:
  explicit CTraceFileDialog(QWidget* parent);

  // "Off" while the stored enable flag is 0, else path, size text and the
  // keep choice: "/tmp/trace.log, Max. 4GB, Keep Start".
  QString GetSummaryText() const;
  // The fields differ from the system variables; a changed path counts too.
  bool IsModified() const;
  // At most one Project.SetTraceFile line. Mode 0 always, 1 when modified,
  // 2 when the file is enabled in the variables; other modes none.
  QStringList GetCommandLines(U32 mode) const;
  void AddCommandLines(U32 mode, QStringList& lines) const;
  // Disabled file: true. Enabled: a path that a command line can carry (not
  // empty, no double quote, no control character) and a readable size.
  bool IsInputValid() const;
  // The size field read as metric or byte units, to the nearest byte; the
  // text shown for the stored size reads as that size; 0 when unreadable.
  U64 GetMaxFileSize() const;

  void LoadFromSysVars();
  void UpdateControls();
  // Runs the mode 1 line through the console and stores the enable flag.
  void ApplyChangedSettings();

  // For the tests and the trace settings dialog.
  QCheckBox* GetEnableBox() const { return m_checkBoxTraceFileEnabled; }
  QLineEdit* GetPathEdit() const { return m_editBoxFilePath; }
  QLineEdit* GetMaxSizeEdit() const { return m_editBoxMaxFileSize; }
  QRadioButton* GetStopRecordingButton() const { return m_radioButtonStopRecording; }
  QRadioButton* GetContinueRecordingButton() const { return m_radioButtonContinueRecording; }
  QDialogButtonBox* GetButtonBox() const { return m_buttonBox; }

public slots:
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnCheckBoxEnableTraceFileClicked();
  void OnEditBoxTextChanged();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildForm();
  void InitConnections();
  bool IsKeepStart() const;

  QFrame* m_frameTraceFileSettings = nullptr;
  QFrame* m_frameFilePath = nullptr;
  QCheckBox* m_checkBoxTraceFileEnabled = nullptr;
  QLineEdit* m_editBoxFilePath = nullptr;
  QToolButton* m_buttonFilePath = nullptr;
  QLineEdit* m_editBoxMaxFileSize = nullptr;
  QRadioButton* m_radioButtonStopRecording = nullptr;
  QRadioButton* m_radioButtonContinueRecording = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;
  // The size as loaded and the text shown for it, which reads back as that size.
  U64 m_loadedSize = 0;
  QString m_loadedSizeText;
};
