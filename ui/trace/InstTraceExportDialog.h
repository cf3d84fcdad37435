// The "Export Instruction Trace Data" dialog: how many instructions of the
// trace and which file. The instruction trace window shows it for its Export
// action and uses it hidden for Trace.ExportCSV; either way it hands over its
// function blocks and calls Export with the path. The file itself is written
// by WriteInstTraceCsv (InstTraceCsv.h).
#pragma once

#include "core/Types.h"
#include "ui/framework/ExportDialogBase.h"
#include "ui/trace/InstrTraceBlocks.h"

#include <QString>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CInstTraceExportDialog : public CExportDialogBase {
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
  // The dialog's own copy: blocks the window builds or drops meanwhile do
  // not change the export.
  void SetBlocks(const CFuncBlockList& blocks);
  // Writes the file with the wait cursor; false when no file was written.
  bool Export(const QString& path);

public slots:
  void accept() override;

protected:
  QString GetDefaultFilePath() const override;
  QString GetFileFilter() const override;
  // OK for a usable file; a count above the limit becomes the limit.
  void Validate() override;

private:
  void BuildForm();

  QGroupBox* m_groupInstCnt = nullptr;
  QLineEdit* m_editInstCnt = nullptr;
  QLabel* m_labelInstCnt = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;

  QString m_defaultDir;
  CFuncBlockList m_blocks;
};
