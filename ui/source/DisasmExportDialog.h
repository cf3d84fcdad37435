// The "Export Disassembly Data" dialog: the whole program, one function or an
// address range as a CSV table (one row per instruction or data item), or
// the whole program as assembler source through the export writer.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"
#include "ui/framework/ExportDialogBase.h"

#include <QString>

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextStream;

enum DISASM_EXPORT_ENTITY {
  EXPORT_WHOLE_PROGRAM = 0,
  EXPORT_FUNCTION = 1,
  EXPORT_ADDR_RANGE = 2,
};

struct DISASM_EXPORT_SETTINGS {
  DISASM_EXPORT_ENTITY Entity = EXPORT_WHOLE_PROGRAM;
  QString FilePath;
  QString FuncName;
  U32 StartAddr = 0;
  U32 EndAddr = 0;
};

class CDisassemblyExportDialog : public CExportDialogBase {
  Q_OBJECT

public:
  explicit CDisassemblyExportDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CDisassemblyExportDialog() override;

  // Both as "0x" and upper-case hexadecimal digits; the end is exclusive.
  void SetAddrRange(U32 start, U32 end);
  // Makes the function current when the box lists it (exact match).
  void SelectFunction(const QString& name);
  // The file box expanded by the file finder.
  QString GetFilePath() const override;
  // The whole program as assembler source; empty path: GetFilePath(). True
  // when the file was written.
  bool ExportAssemblyCode(QString path);

  // Rows per range before the CSV export stops with a warning.
  static constexpr int kMaxCsvRowsPerRange = 30000;
  // Writes the CSV table of the ranges to the stream: the rows written.
  // itemLength replaces the core's item sizes (null: the core's).
  using ItemLengthFunc = U32 (*)(U32 address);
  static U64 WriteCsvTable(QTextStream& out, const QAddrRanges& ranges, ItemLengthFunc itemLength = nullptr);

protected:
  QString GetDefaultFilePath() const override;
  QString GetFileFilter() const override;
  void Validate() override;

public slots:
  void accept() override;

private slots:
  void OnExportEntityChanged();
  void OnRadioButtonFormatChanged();

private:
  void BuildForm();
  DISASM_EXPORT_ENTITY GetExportEntity() const;
  DISASM_EXPORT_SETTINGS GetExportSettings() const;
  CAddrRange GetAddrRange() const;
  QString GetFunctionName() const;
  CAddrRange GetFunctionAddrRange(const QString& name) const;
  QAddrRanges GetExportRanges() const;
  bool IsFileUsable(const QString& path) const;
  QString GetDefaultFileName() const;
  void PrepareExport();
  bool Export();
  bool ExportCsv();
  void Refit();
  void SwitchExtension(const QString& extension);
  static void OnExportProgress(int percent);

  QGroupBox* m_groupFormat = nullptr;
  QRadioButton* m_radioCsv = nullptr;
  QRadioButton* m_radioText = nullptr;
  QGroupBox* m_groupEntity = nullptr;
  QRadioButton* m_radioAllFunctions = nullptr;
  QRadioButton* m_radioFunction = nullptr;
  QRadioButton* m_radioAddrRange = nullptr;
  QGroupBox* m_groupSetting = nullptr;
  QFrame* m_frameComboBox = nullptr;
  QComboBox* m_comboFunction = nullptr;
  QFrame* m_frameEditBoxes = nullptr;
  QLineEdit* m_editStartAddr = nullptr;
  QLineEdit* m_editEndAddr = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;

  QString m_exportDir;
  QAddrRanges m_ranges;
};
