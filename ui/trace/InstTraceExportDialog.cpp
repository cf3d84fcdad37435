/*
 * Collects an instruction count and a file path and writes trace blocks to a CSV file. Closing the
 * dialog with OK only records the result; the file is written when Export() is called, which uses
 * the blocks last given to SetBlocks() and the count in the edit box. The directory of an accepted
 * dialog is stored in the settings and read back by the next one.
 */
#include "ui/trace/InstTraceExportDialog.h"

#include "core/NumberParse.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/trace/InstTraceCsv.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char kDialogName[] = "InstTraceExportDialog";
const char kTitle[] = "Export Instruction Trace Data";

QStringList ExportSettingsGroups()
{
  return {QStringLiteral("AppData"), QString::fromLatin1(kDialogName)};
}

U64 MaxInstCount()
{
  // A negative setting becomes 0, since the cast to U64 would turn -1 into a huge limit.
  return U64(std::max<I64>(GetPrefValue(VAR_TRACE_MAX_INST_CNT), 0));
}

// The count as typed, before the limit; false when it is no number.
bool ParseInstCount(const QString& text, double* count)
{
  bool ok = false;
  *count = ParseDouble(text, UNIT_KIND_METRIC, &ok);
  // Every ordered comparison with NaN is false, so it would slip past the range tests of the
  // callers and reach a cast to an integer.
  return ok && !std::isnan(*count);
}

}  // namespace

CInstTraceExportDialog::CInstTraceExportDialog(QWidget* parent) : CExportDialogBase(parent)
{
  BuildForm();
  ApplyDialogStyle(this);
  m_defaultDir = GetSetting(ExportSettingsGroups(), QStringLiteral("DefaultDirectory"), QString()).toString();
}

CInstTraceExportDialog::~CInstTraceExportDialog()
{
  // GetFilePath() still reads the form here. A cancelled dialog leaves the stored directory as it
  // was.
  if (GetResult() == QDialog::Accepted)
    SetSetting(ExportSettingsGroups(), QStringLiteral("DefaultDirectory"), GetDirectory(GetFilePath()));
}

void CInstTraceExportDialog::BuildForm()
{
  setObjectName(QString::fromLatin1(kDialogName));
  resize(328, 198);
  setWindowIcon(GetIcon(QStringLiteral("drive-download.png")));
  setWindowTitle(tr(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout_3"));
  layout->setContentsMargins(8, 8, 8, 10);

  m_groupInstCnt = new QGroupBox(tr("Instruction Count"), this);
  m_groupInstCnt->setObjectName(QStringLiteral("groupBoxInstCnt"));
  auto* countLayout = new QVBoxLayout(m_groupInstCnt);
  countLayout->setObjectName(QStringLiteral("verticalLayout"));
  countLayout->setSpacing(3);
  m_editInstCnt = new QLineEdit(QStringLiteral("1.2M"), m_groupInstCnt);
  m_editInstCnt->setObjectName(QStringLiteral("editBoxInstCnt"));
  m_labelInstCnt = new QLabel(QStringLiteral("    e.g:   4M,     2.2G,..."), m_groupInstCnt);
  m_labelInstCnt->setObjectName(QStringLiteral("labelInstCnt"));
  countLayout->addWidget(m_editInstCnt);
  countLayout->addWidget(m_labelInstCnt);
  layout->addWidget(m_groupInstCnt);

  layout->addWidget(BuildFileGroup(this));
  // BuildFileGroup has to run first, as the group and frame used here come from it.
  m_groupFile->layout()->setObjectName(QStringLiteral("verticalLayout_2"));
  m_frameFile->layout()->setObjectName(QStringLiteral("horizontalLayout_6"));

  layout->addSpacerItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(m_buttonBox);
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CInstTraceExportDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CInstTraceExportDialog::reject);
}

// ---- What the window sets and reads ----

void CInstTraceExportDialog::SetInstCountText(const QString& text)
{
  m_editInstCnt->setText(text);
}

U64 CInstTraceExportDialog::GetInstCount() const
{
  double count = 0;
  // No number, or one below 1, gives 0; fractions are cut, so 2.7 gives 2.
  if (!ParseInstCount(m_editInstCnt->text(), &count) || count < 1)
    return 0;
  const U64 max = MaxInstCount();
  // The limit is applied before the cast, because converting a double beyond the range of U64 is
  // undefined. With a limit of 1000, an entry of 5000 gives 1000.
  return count >= double(max) ? max : U64(count);
}

void CInstTraceExportDialog::SetBlocks(const CFuncBlockList& blocks)
{
  m_blocks = blocks;
}

bool CInstTraceExportDialog::Export(const QString& path)
{
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A count of 0 writes just the header and still succeeds, as only a negative result means
  // failure. The writer sets a wait cursor of its own; Qt stacks them, so each needs its own
  // restore.
  const I64 written = WriteInstTraceCsv(path, m_blocks, GetInstCount());
  QApplication::restoreOverrideCursor();
  return written >= 0;
}

// ---- The form ----

QString CInstTraceExportDialog::GetDefaultFilePath() const
{
  const QString name =
    QStringLiteral("Tarsus_Instruction_Trace_") + FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv");
  const QString path = GetExportDirectory(m_defaultDir) + QLatin1Char('/') + name;
  // If the directory gives no usable path, the bare file name is offered.
  return IsUsableOutputPath(path) ? path : name;
}

void CInstTraceExportDialog::Validate()
{
  // Only the path decides whether OK is enabled; the count does not.
  if (QPushButton* ok = m_buttonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(IsUsableOutputPath(GetFilePath()));
  double count = 0;
  const U64 max = MaxInstCount();
  // Text that is no number is left alone, so the user can go on typing. The replacement equals the
  // limit and no longer exceeds it, so another pass changes nothing.
  if (ParseInstCount(m_editInstCnt->text(), &count) && count > double(max))
    m_editInstCnt->setText(QString::number(max));
}

QString CInstTraceExportDialog::GetFileFilter() const
{
  return QStringLiteral("*.csv");
}

void CInstTraceExportDialog::accept()
{
  // Set before the base call, which closes the dialog and emits accepted(), so that whoever reacts
  // to it already reads the result. The destructor depends on it too.
  m_Result = QDialog::Accepted;
  QDialog::accept();
}
