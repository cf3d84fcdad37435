/*
 * Lets the user choose scope, format and output file, and runs the export once the dialog has been
 * accepted. The radio buttons, the path field and the model's check states hold the choices; they
 * are read when needed and not copied into separate fields. While the dialog is visible a timer
 * keeps checking whether the choices can be exported and enables OK accordingly. Each export
 * rebuilds the model's tree, takes its root, has the text formatted and passes it to
 * WriteExportFile, which also ends the progress display.
 */
#include "ui/trace/CodeProfileExportDialog.h"

#include "commands/Project.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/files/FileFinder.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/StatusBar.h"
#include "ui/trace/CodeProfileExportDataModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDebug>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Serves as object name and as settings group, so changing it also loses the remembered directory.
const char kDialogName[] = "CodeProfileExportDialog";
const char kProgressText[] = "Exporting Code Profile Data...";
// A nominal range: the report is formatted in one call, so the bar is set to 1 and stays there
// until it ends.
const U32 kReportProgressMax = 100000;
const int kValidateIntervalMs = 500;
const int kFuncsIndentation = 12;

// Returns a reference to the one stored function, so that SetDateProvider can assign through it.
// It starts empty, which GetToday takes as a request for the system date.
std::function<QDate()>& DateProvider()
{
  static std::function<QDate()> provider;
  return provider;
}

// Reading and writing must use the same groups, or the remembered directory would not be found
// again.
QStringList DialogSettingsGroups()
{
  return {QStringLiteral("AppData"), QString::fromLatin1(kDialogName)};
}

// Lets the status bar repaint; the user cannot start anything meanwhile.
void ProcessPendingPaints()
{
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The file name's suffix replaced, or appended to a name without one; a dot
// in a directory name or at the start of the name is no suffix.
QString ReplaceFileSuffix(const QString& path, const QString& suffix)
{
  // Without a separator both searches give -1 and the name starts at 0. For "a.b/report" the name
  // starts at 4 and the dot is at 1, so the suffix is appended; for "report.txt" the dot at 6 is
  // cut and replaced. ".profile" has its dot at the name's start and becomes ".profile.csv".
  const int nameStart = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot > nameStart ? path.left(dot) : path) + QLatin1Char('.') + suffix;
}

// The parent matters beyond ownership: radio buttons exclude each other among siblings, so buttons
// of one choice need the same parent and separate choices need different ones.
QRadioButton* AddRadioButton(QLayout* layout, QWidget* parent, const char* name, const QString& text)
{
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  layout->addWidget(button);
  return button;
}

}  // namespace

// ---- Construction ----

CCodeProfileExportDialog::CCodeProfileExportDialog(QWidget* parent) : CDialog(parent)
{
  m_validateTimer = new QTimer(this);
  // Single shot, so the next interval begins after a check has finished; ValidateInput starts it
  // again itself.
  m_validateTimer->setSingleShot(true);
  m_validateTimer->setInterval(kValidateIntervalMs);
  connect(m_validateTimer, &QTimer::timeout, this, &CCodeProfileExportDialog::ValidateInput);

  BuildForm();
  ApplyDialogStyle(this);
  // The model has to exist before SetUpTreeView attaches it and before the scope handler first
  // uses it. The dialog becomes its parent and deletes it.
  m_model = new CCodeProfileExportDataModel;
  m_model->setParent(this);
  SetUpTreeView();

  // Connected after the form is built, because the initial setChecked calls would otherwise run
  // handlers that need the model. One change of choice toggles two buttons and so runs a handler
  // twice; the handlers read the buttons' current state, which makes the second run repeat the
  // same result.
  for (QRadioButton* button : {m_radioSelectedFuncs, m_radioSelectedFiles, m_radioApplication})
    connect(button, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnExportScopeChanged);
  for (QRadioButton* button : {m_radioFormatText, m_radioFormatCsv})
    connect(button, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnOutputFormatChanged);
  connect(m_buttonSelectFile, &QToolButton::clicked, this, &CCodeProfileExportDialog::OnButtonSelectFileClicked);

  ReadDialogSettings();
  // The default choices were set before the connections existed, so both handlers are called once
  // by hand to hide the tree and disable the CSV options.
  OnExportScopeChanged();
  OnOutputFormatChanged();
  // Fifty digits wide; the height of 0 leaves it to the layout's minimum.
  resize(50 * GetTextWidth(0, QStringLiteral("0")), 0);
}

// A cancelled dialog leaves the stored directory as it was.
CCodeProfileExportDialog::~CCodeProfileExportDialog()
{
  if (GetResult() == QDialog::Accepted)
    WriteDialogSettings();
}

void CCodeProfileExportDialog::BuildForm()
{
  setObjectName(QString::fromLatin1(kDialogName));
  setWindowTitle(tr("Create Code Profile Report"));
  setWindowIcon(GetIcon(QStringLiteral("document--pencil.png")));
  resize(292, 437);
  auto* layout = new QVBoxLayout(this);
  BuildScopeGroup(layout);
  BuildFormatGroup(layout);
  BuildFileGroup(layout);
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(m_buttonBox);
  // Both buttons go through the dialog's own slots, so OK reaches the accept below, which starts
  // the export.
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CCodeProfileExportDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CCodeProfileExportDialog::reject);
}

void CCodeProfileExportDialog::BuildScopeGroup(QLayout* layout)
{
  m_groupScope = new QGroupBox(tr("Report Scope"), this);
  m_groupScope->setObjectName(QStringLiteral("groupBoxScope"));
  auto* scopeLayout = new QVBoxLayout(m_groupScope);
  m_radioApplication = AddRadioButton(scopeLayout, m_groupScope, "radioButtonApplication", tr("Whole Application"));
  m_radioSelectedFiles = AddRadioButton(scopeLayout, m_groupScope, "radioButtonSelectedFiles", tr("Selected Modules"));
  m_radioSelectedFuncs =
    AddRadioButton(scopeLayout, m_groupScope, "radioButtonSelectedFuncs", tr("Selected Functions"));
  m_radioApplication->setChecked(true);
  // The tree sits in a frame of its own, which ShowItemTree hides or shows as one unit and the
  // context menu uses as its hit area.
  m_frameTreeView = CreateFrame(QStringLiteral("frameTreeView"), m_groupScope);
  auto* treeLayout = new QVBoxLayout(m_frameTreeView);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  m_treeView = new QTreeView(m_frameTreeView);
  m_treeView->setObjectName(QStringLiteral("treeView"));
  treeLayout->addWidget(m_treeView);
  scopeLayout->addWidget(m_frameTreeView);
  layout->addWidget(m_groupScope);
}

void CCodeProfileExportDialog::BuildFormatGroup(QLayout* layout)
{
  m_groupOutputFormat = new QGroupBox(tr("Output Format"), this);
  m_groupOutputFormat->setObjectName(QStringLiteral("groupBoxOutputFormat"));
  auto* formatLayout = new QVBoxLayout(m_groupOutputFormat);
  m_radioFormatText = AddRadioButton(formatLayout, m_groupOutputFormat, "radioButtonFormatText", tr("Report"));
  m_radioFormatCsv = AddRadioButton(formatLayout, m_groupOutputFormat, "radioButtonFormatCSV", tr("CSV"));
  m_radioFormatText->setChecked(true);
  // A nested group box gives the CSV buttons their own parent, so choosing one does not clear the
  // Report or CSV button, and lets OnOutputFormatChanged disable them together.
  m_groupCsvOptions = new QGroupBox(tr("CSV Format"), m_groupOutputFormat);
  m_groupCsvOptions->setObjectName(QStringLiteral("groupBoxCSVOptions"));
  auto* csvLayout = new QVBoxLayout(m_groupCsvOptions);
  m_radioCsvFuncs = AddRadioButton(csvLayout, m_groupCsvOptions, "radioButtonCSVFuncs", tr("Functions"));
  m_radioCsvLines = AddRadioButton(csvLayout, m_groupCsvOptions, "radioButtonCSVLines", tr("Source Lines"));
  m_radioCsvInsts = AddRadioButton(csvLayout, m_groupCsvOptions, "radioButtonCSVInsts", tr("Instructions"));
  m_radioCsvFuncs->setChecked(true);
  formatLayout->addWidget(m_groupCsvOptions);
  layout->addWidget(m_groupOutputFormat);
}

void CCodeProfileExportDialog::BuildFileGroup(QLayout* layout)
{
  m_groupFile = new QGroupBox(tr("Output File"), this);
  m_groupFile->setObjectName(QStringLiteral("groupBoxFile"));
  auto* fileLayout = new QHBoxLayout(m_groupFile);
  m_editFile = new QLineEdit(m_groupFile);
  m_editFile->setObjectName(QStringLiteral("editBoxFile"));
  m_buttonSelectFile = new QToolButton(m_groupFile);
  m_buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_buttonSelectFile->setText(QStringLiteral("..."));
  m_buttonSelectFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
  fileLayout->addWidget(m_editFile);
  fileLayout->addWidget(m_buttonSelectFile);
  layout->addWidget(m_groupFile);
}

void CCodeProfileExportDialog::SetUpTreeView()
{
  m_treeView->setModel(m_model);
  m_treeView->setHeaderHidden(true);
  // Turns off sorting by header clicks; the explicit sortByColumn calls still sort the model.
  m_treeView->setSortingEnabled(false);
  auto* delegate = new CItemDelegate(m_treeView);
  delegate->m_VerticalGridLines = false;
  m_treeView->setItemDelegate(delegate);
  m_treeView->setAutoScroll(true);
  m_treeView->setFrameShape(QFrame::StyledPanel);
  m_treeView->setFrameShadow(QFrame::Sunken);
  // Needs the model to be set already, as the header has no columns before that. The name column
  // remains and is stretched over the full width.
  for (int column = CP_COL_NAME + 1; column < CP_COL_COUNT; ++column)
    m_treeView->setColumnHidden(column, true);
  m_treeView->header()->setStretchLastSection(true);
}

// ---- Date, scope, paths and settings ----

void CCodeProfileExportDialog::SetDateProvider(std::function<QDate()> provider)
{
  // Shared by all instances of the dialog. The date it gives appears in the default file name and
  // in the report header.
  DateProvider() = std::move(provider);
}

QDate CCodeProfileExportDialog::GetToday()
{
  return DateProvider() ? DateProvider()() : QDate::currentDate();
}

int CCodeProfileExportDialog::GetExportScope() const
{
  if (m_radioApplication->isChecked())
    return CP_SCOPE_APPLICATION;
  if (m_radioSelectedFuncs->isChecked())
    return CP_SCOPE_FUNCTIONS;
  if (m_radioSelectedFiles->isChecked())
    return CP_SCOPE_MODULES;
  // Reached when no button is checked; the whole application then needs no selection.
  return CP_SCOPE_APPLICATION;
}

int CCodeProfileExportDialog::GetCsvVariant() const
{
  if (m_radioCsvFuncs->isChecked())
    return CSV_FUNCS;
  if (m_radioCsvLines->isChecked())
    return CSV_LINES;
  if (m_radioCsvInsts->isChecked())
    return CSV_INSTS;
  return CSV_FUNCS;
}

// The scope number is a snapshot, while check states are read from the model at each call. The
// function holds a plain model pointer, so it must not be used after the dialog is gone.
CodeProfileExportScope CCodeProfileExportDialog::GetScopeReader() const
{
  CodeProfileExportScope scope;
  scope.scope = GetExportScope();
  const CCodeProfileExportDataModel* model = m_model;
  scope.checkState = [model](const CodeProfileItem& item) { return model->GetCheckState(item); };
  return scope;
}

// The validation and the export both take the path from here, so what was checked is also what
// gets written.
QString CCodeProfileExportDialog::GetFilePath() const
{
  return CFileFinder::Instance()->Expand(m_editFile->text());
}

// The suffix follows the chosen format, in line with what OnOutputFormatChanged puts into the
// field later.
QString CCodeProfileExportDialog::GetDefaultFileName() const
{
  return QStringLiteral("Tarsus_CP_") + FormatDateYYMMDD(GetToday()) +
         (m_radioFormatText->isChecked() ? QStringLiteral(".txt") : QStringLiteral(".csv"));
}

QString CCodeProfileExportDialog::GetDefaultFilePath() const
{
  const QString name = GetDefaultFileName();
  const QString path = GetExportDirectory(m_defaultDir) + QLatin1Char('/') + name;
  // If nothing can be written in the remembered directory, the bare file name is offered instead
  // of a path that would keep OK disabled.
  return IsUsableOutputPath(path) ? path : name;
}

void CCodeProfileExportDialog::ReadDialogSettings()
{
  m_defaultDir = GetSetting(DialogSettingsGroups(), QStringLiteral("DefaultDirectory"), QString()).toString();
}

void CCodeProfileExportDialog::WriteDialogSettings()
{
  SetSetting(DialogSettingsGroups(), QStringLiteral("DefaultDirectory"), m_defaultDir);
}

// ---- The form's handlers ----

void CCodeProfileExportDialog::ShowItemTree(bool show)
{
  // Returns when the frame already is as wanted. This matters because one scope change calls
  // twice, and a second pass would enlarge the dialog again. isHidden reflects an explicit hide
  // and so works in the constructor too, where isVisible would still be false.
  if (m_frameTreeView->isHidden() != show)
    return;
  if (show) {
    const QSize before = size();
    m_frameTreeView->show();
    // Makes room for the tree by a third more height: 300 becomes 399. The size is taken before
    // the frame is shown, so the layout has not changed it yet.
    resize(before.width(), int(before.height() * 1.3333));
    return;
  }
  m_frameTreeView->hide();
  // Pinning the minimum width keeps adjustSize from narrowing the dialog. The pin is then released
  // so the user can still shrink it, and the height drops to what the layout needs.
  setMinimumWidth(width());
  adjustSize();
  setMinimumWidth(0);
  resize(width(), 0);
}

void CCodeProfileExportDialog::RefreshItemTree()
{
  m_model->Rebuild(true, true);
  // Sorting acts on the rows present, so it has to follow the rebuild.
  m_treeView->sortByColumn(CP_COL_NAME, Qt::AscendingOrder);
}

void CCodeProfileExportDialog::OnExportScopeChanged()
{
  ShowItemTree(!m_radioApplication->isChecked());
  // Branch marks are drawn in the indentation, so 0 turns the tree into a flat list of modules,
  // while functions need the room to be expanded.
  m_treeView->setIndentation(GetExportScope() == CP_SCOPE_FUNCTIONS ? kFuncsIndentation : 0);
  // Makes the view read the model afresh for the new scope. Check states are kept by item key and
  // are not affected; the sort afterwards keeps the current direction.
  m_model->BeginReset();
  m_model->EndReset();
  m_treeView->sortByColumn(CP_COL_NAME, m_treeView->header()->sortIndicatorOrder());
}

void CCodeProfileExportDialog::OnOutputFormatChanged()
{
  const bool report = m_radioFormatText->isChecked();
  const QString path = GetFilePath();
  // The field receives the expanded path, not the text as typed. Running twice is harmless:
  // "report.txt" becomes "report.csv" and then stays so.
  if (!path.isEmpty())
    m_editFile->setText(ReplaceFileSuffix(path, report ? QStringLiteral("txt") : QStringLiteral("csv")));
  m_groupCsvOptions->setEnabled(!report);
}

void CCodeProfileExportDialog::OnButtonSelectFileClicked()
{
  const QString filter = m_radioFormatText->isChecked() ? tr("Text Files (*.txt)") : tr("CSV Files (*.csv)");
  const QString path = GetSaveFileName(this, FindMainWindow(), tr("Export Code Profile Data"), GetFilePath(), filter);
  // An empty result means the selection was cancelled, and the field keeps its text.
  if (!path.isEmpty())
    m_editFile->setText(path);
}

void CCodeProfileExportDialog::ValidateInput()
{
  const int scope = GetExportScope();
  bool valid = IsUsableOutputPath(GetFilePath());
  // A limited scope with nothing checked would export no rows, so OK stays disabled until some
  // item is checked.
  if (scope != CP_SCOPE_APPLICATION && m_model->CountCheckedItems() == 0)
    valid = false;
  if (QPushButton* ok = m_buttonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(valid);
  // Probing the disk every 500 ms is for an open dialog only.
  if (isVisible())
    m_validateTimer->start();
}

void CCodeProfileExportDialog::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  // Each show starts from the default path, replacing whatever the field held before.
  m_editFile->setText(GetDefaultFilePath());
  RefreshItemTree();
  CenterOnWidget(this, FindMainWindow());
  // The first check comes one interval after showing and then repeats itself.
  m_validateTimer->start();
}

void CCodeProfileExportDialog::hideEvent(QHideEvent* event)
{
  // Stops a check still pending; ValidateInput does not start another one while the dialog is
  // hidden.
  m_validateTimer->stop();
  CDialog::hideEvent(event);
}

// ---- The tree's context menu ----

void CCodeProfileExportDialog::contextMenuEvent(QContextMenuEvent* event)
{
  // The event position is relative to the dialog and has to be mapped into the frame before the
  // test. Clicks outside the tree open no menu.
  if (m_frameTreeView->isVisible() && m_frameTreeView->rect().contains(m_frameTreeView->mapFrom(this, event->pos())))
    OnContextMenuRequested();
}

void CCodeProfileExportDialog::OnContextMenuRequested()
{
  // Taken once, so the menu is created and opened at the same point even if the mouse moves on.
  const QPoint pos = QCursor::pos();
  std::unique_ptr<CPopupMenu> menu(new CPopupMenu(pos));
  menu->addAction(tr("&Select All"), this, &CCodeProfileExportDialog::SelectAll);
  menu->addAction(tr("&Unselect All"), this, &CCodeProfileExportDialog::UnselectAll);
  // Expanding makes sense for functions only; the module list is shown flat.
  if (GetExportScope() == CP_SCOPE_FUNCTIONS) {
    menu->addSeparator();
    menu->addAction(tr("E&xpand All"), this, &CCodeProfileExportDialog::ExpandAll);
    menu->addAction(tr("C&ollapse All"), this, &CCodeProfileExportDialog::CollapseAll);
  }
  menu->Exec(pos);
}

void CCodeProfileExportDialog::ExpandAll()
{
  m_treeView->expandAll();
}

void CCodeProfileExportDialog::CollapseAll()
{
  m_treeView->collapseAll();
}

void CCodeProfileExportDialog::SelectAll()
{
  // The invalid index stands for the root, so every item gets a stored state. No change
  // notification is sent here, hence the explicit repaint.
  m_model->SetCheckStateRecursive(QModelIndex(), Qt::Checked);
  m_treeView->viewport()->update();
}

void CCodeProfileExportDialog::UnselectAll()
{
  // Clearing is enough, as an item without a stored state reads as unchecked. It sends no
  // notification either.
  m_model->ClearCheckStates();
  m_treeView->viewport()->update();
}

// ---- Confirmation and the exports ----

void CCodeProfileExportDialog::accept()
{
  // The directory is remembered before the export runs, so it is kept even if writing fails.
  m_defaultDir = GetDirectory(GetFilePath());
  WriteDialogSettings();
  m_Result = QDialog::Accepted;
  QDialog::accept();
  // The dialog disappears before the export runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  // Runs inside accept, after the dialog was hidden, so the dialog object must stay alive until
  // accept returns. The result is not passed on; a failure appears in the log.
  if (m_radioFormatText->isChecked())
    ExportText(GetFilePath());
  else
    ExportCSV(GetFilePath(), -1);
}

int CCodeProfileExportDialog::ExportText(const QString& path)
{
  CStatusBar::ProgressStart(0, kReportProgressMax, kProgressText);
  CStatusBar::ProgressSetValue(1);
  ProcessPendingPaints();
  // Replaces the tree before the root is taken, since the formatter needs a complete tree and not
  // just the part the view has loaded. The check states still apply, because they are found by
  // item key.
  m_model->Rebuild(false, true);
  const CodeProfileItem root = m_model->GetRoot();
  CodeProfileReportHeader header;
  header.projectPath = CProject::Instance()->GetFilePath();
  header.applicationPath = CProject::Instance()->GetDataFilePath();
  header.date = GetToday();
  // The progress begun above is ended in WriteExportFile, whether writing succeeds or not.
  return WriteExportFile(path, FormatCodeProfileReport(root, GetScopeReader(), header));
}

int CCodeProfileExportDialog::ExportCSV(const QString& path)
{
  return ExportCSV(path, -1);
}

int CCodeProfileExportDialog::ExportCSV(const QString& path, int variant)
{
  // A negative variant takes the choice from the form; 0 to 2 override it.
  if (variant < 0)
    variant = GetCsvVariant();
  // Rejected before the rebuild and before any progress display is started, so nothing has to be
  // undone.
  if (variant > CSV_INSTS) {
    LogError(QStringLiteral("Cannot export code profile data: unknown CSV variant %1").arg(variant));
    return -1;
  }
  // The pointers go into the old tree: drop them before it is replaced.
  m_exportItems.clear();
  m_model->Rebuild(false, true);
  // Kept in a member because m_exportItems points into this tree and is still used by
  // ExportCSVHelper.
  m_exportRoot = m_model->GetRoot();
  m_exportItems = CollectCodeProfileCsvItems(m_exportRoot, variant, GetScopeReader());
  return ExportCSVHelper(path, variant);
}

// Works on m_exportItems as ExportCSV left them, so the variant must be the one they were
// collected for.
int CCodeProfileExportDialog::ExportCSVHelper(const QString& path, int variant)
{
  if (variant < CSV_FUNCS || variant > CSV_INSTS) {
    LogError(QStringLiteral("Cannot export code profile data: unknown CSV variant %1").arg(variant));
    return -1;
  }
  QElapsedTimer elapsed;
  // Measures formatting and writing; the rebuild and the collecting are over by now.
  elapsed.start();
  CStatusBar::ProgressStart(0, U32(m_exportItems.size()), kProgressText);
  ProcessPendingPaints();
  const QString text = FormatCodeProfileCsv(m_exportItems, variant);
  // Formatting is a single call, so the bar jumps from empty to full.
  CStatusBar::ProgressSetValue(U32(m_exportItems.size()));
  const int result = WriteExportFile(path, text);
  if (result == 0)
    qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: ") +
                            QString::fromLatin1(FormatElapsedTime(elapsed.nsecsElapsed()));
  return result;
}

int CCodeProfileExportDialog::WriteExportFile(const QString& path, const QString& text)
{
  QString error;
  const int result = WriteCodeProfileFile(path, text, &error);
  // Comes before the result is examined, so that a failed write does not leave the progress bar
  // standing.
  CStatusBar::ProgressEnd();
  if (result < 0) {
    // The writer's reason usually names the path already.
    const QString reason = error.startsWith(path) ? error : path + QStringLiteral(": ") + error;
    LogError(QStringLiteral("Cannot export code profile data: ") + reason);
    return -1;
  }
  LogInfo(QStringLiteral("Code profile data exported."));
  return 0;
}
