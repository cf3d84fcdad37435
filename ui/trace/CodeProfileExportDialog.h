// The "Create Code Profile Report" dialog: what to export of the code profile
// (the whole program, checked source files or checked functions), in which
// form (the text report or one of the three CSV variants) and to which file.
// The code profile window makes it once and shows it; the Profile.Export and
// Profile.ExportCSV commands call its export slots without showing it. The
// files themselves are written by the plain functions of CodeProfileExport.h
// from a complete rebuild of the dialog's own model. GUI thread only.
#pragma once

#include "ui/framework/Dialog.h"
#include "ui/trace/CodeProfileExport.h"
#include "ui/trace/CodeProfileItem.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

class CCodeProfileExportDataModel;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeView;

class CCodeProfileExportDialog : public CDialog {
  Q_OBJECT

public:
  explicit CCodeProfileExportDialog(QWidget* parent);
  // Remembers the output directory once more when the dialog was accepted.
  ~CCodeProfileExportDialog() override;

  // Today's date for the proposed file name and the report; null restores
  // the system date. Tests fix it.
  static void SetDateProvider(std::function<QDate()> provider);
  static QDate GetToday();

  // The window replaces its filters before each export.
  CCodeProfileExportDataModel* GetExportModel() const { return m_model; }
  // 0 whole application, 1 selected functions, 2 selected modules.
  int GetExportScope() const;
  // The file box expanded by the file finder.
  QString GetFilePath() const;
  // "Tarsus_CP_" + yymmdd + ".txt" or ".csv" after the chosen format.
  QString GetDefaultFileName() const;
  // In the stored directory (else home) when the file exists or can be
  // made there; else the bare name.
  QString GetDefaultFilePath() const;
  // The CSV variant the dialog's buttons choose.
  int GetCsvVariant() const;
  // Which items count, with this dialog's scope and check states.
  CodeProfileExportScope GetScopeReader() const;

  void ShowItemTree(bool show);
  void RefreshItemTree();
  void ReadDialogSettings();
  void WriteDialogSettings();

public slots:
  void accept() override;
  void ExpandAll();
  void CollapseAll();
  void SelectAll();
  void UnselectAll();
  // The exports answer 0, or -1 with an error message when the file could
  // not be written or the variant is unknown. Variant -1: the dialog's choice.
  int ExportCSV(const QString& path, int variant);
  int ExportCSV(const QString& path);
  // Writes the items the last ExportCSV collected.
  int ExportCSVHelper(const QString& path, int variant);
  int ExportText(const QString& path);
  void OnExportScopeChanged();
  // Changes only the file name's suffix (a dot in a directory stays), and
  // appends one to a name without.
  void OnOutputFormatChanged();
  void OnButtonSelectFileClicked();
  void OnContextMenuRequested();
  // Enables OK for a usable path and, for the selecting scopes, a checked
  // item; runs again 500 ms later while the dialog is shown.
  void ValidateInput();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void BuildForm();
  void BuildScopeGroup(QLayout* layout);
  void BuildFormatGroup(QLayout* layout);
  void BuildFileGroup(QLayout* layout);
  void SetUpTreeView();
  // Writes the text, ending the progress; an error message on failure.
  int WriteExportFile(const QString& path, const QString& text);

  QGroupBox* m_groupScope = nullptr;
  QRadioButton* m_radioApplication = nullptr;
  QRadioButton* m_radioSelectedFiles = nullptr;
  QRadioButton* m_radioSelectedFuncs = nullptr;
  QFrame* m_frameTreeView = nullptr;
  QTreeView* m_treeView = nullptr;
  QGroupBox* m_groupOutputFormat = nullptr;
  QRadioButton* m_radioFormatText = nullptr;
  QRadioButton* m_radioFormatCsv = nullptr;
  QGroupBox* m_groupCsvOptions = nullptr;
  QRadioButton* m_radioCsvFuncs = nullptr;
  QRadioButton* m_radioCsvLines = nullptr;
  QRadioButton* m_radioCsvInsts = nullptr;
  QGroupBox* m_groupFile = nullptr;
  QLineEdit* m_editFile = nullptr;
  QToolButton* m_buttonSelectFile = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;

  QTimer* m_validateTimer = nullptr;
  QString m_defaultDir;
  CCodeProfileExportDataModel* m_model = nullptr;
  // The tree the last ExportCSV collected from, and its items that count.
  CodeProfileItem m_exportRoot;
  std::vector<const CodeProfileItem*> m_exportItems;
};
