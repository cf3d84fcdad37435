// The "Export Instruction Trace Data" dialog: how many instructions of the
// trace and which file. The instruction trace window shows it for its Export
// action and uses it hidden for Trace.ExportCSV; either way it hands over its
// function blocks and calls Export with the path. The file itself is written
// by WriteInstTraceCsv (InstTraceCsv.h).
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"
#include "ui/trace/InstrTraceBlocks.h"

#include <QString>

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

class CInstTraceExportDialog : public CDialog {
  Q_OBJECT

public:
  explicit CInstTraceExportDialog(QWidget* parent);
  // Remembers the file's directory when the dialog was accepted.
  ~CInstTraceExportDialog() override;

  void SetInstCountText(const QString& text);
  // The count field as a number with digit separators and a unit suffix
  // ("1.2M"), truncated and limited to VAR_TRACE_MAX_INST_CNT; 0 when it is
  // no number.
  U64 GetInstCount() const;
  QString GetFilePath() const;
  // The dialog's own copy: blocks the window builds or drops meanwhile do
  // not change the export.
  void SetBlocks(const CFuncBlockList& blocks);
  // Writes the file with the wait cursor; false when no file was written.
  bool Export(const QString& path);

public slots:
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private slots:
  void OnButtonSelectFileClicked();
  void OnValidateTimerTimeout();

private:
  void BuildForm();
  void Validate();
  QString GetDefaultFilePath() const;

  QGroupBox* m_groupInstCnt = nullptr;
  QLineEdit* m_editInstCnt = nullptr;
  QLabel* m_labelInstCnt = nullptr;
  QGroupBox* m_groupFile = nullptr;
  QFrame* m_frameFile = nullptr;
  QLineEdit* m_editFile = nullptr;
  QToolButton* m_buttonSelectFile = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;

  QTimer* m_validateTimer = nullptr;
  QString m_defaultDir;
  CFuncBlockList m_blocks;
};
