/*
 * Runs the application's single find dialog and a pop-up list of symbol names. A search takes the
 * find text and the option boxes, asks the installed line source for the document's rows, and
 * scans them from the given position, starting over once from the other end before it gives up. A
 * match goes out as a signal, a failure goes to the status bar. The line source is shared through
 * a file-level variable and must be installed before a search can find anything.
 */
#include "ui/dialogs/FindDialogs.h"

#include "symbols/store/ElfApi.h"
#include "ui/framework/StatusBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

CFindReplaceDialog* g_findDialog = nullptr;
CFindReplaceDialog::DocumentLinesFn g_documentLines;

}  // namespace

CFindReplaceDialog* CFindReplaceDialog::Instance()
{
  if (!g_findDialog)
    g_findDialog = new CFindReplaceDialog;
  return g_findDialog;
}

bool CFindReplaceDialog::Exists()
{
  return g_findDialog != nullptr;
}

CFindReplaceDialog::CFindReplaceDialog()
{
  setWindowTitle(tr("Find Text"));
  m_FindWhat = new QComboBox(this);
  m_FindWhat->setObjectName("findWhat");
  m_FindWhat->setEditable(true);
  m_LookIn = new QComboBox(this);
  m_LookIn->setObjectName("lookIn");
  m_LookIn->addItems({tr("Current Document"), tr("All Open Documents"), tr("Current Project")});
  m_MatchCase = new QCheckBox(tr("Match case"), this);
  m_WholeWord = new QCheckBox(tr("Match whole word"), this);
  // The options are kept as the user leaves them.
  connect(m_MatchCase, &QCheckBox::toggled, this, [this](bool on) { m_StoredMatchCase = on; });
  connect(m_WholeWord, &QCheckBox::toggled, this, [this](bool on) { m_StoredWholeWord = on; });
  auto* form = new QFormLayout;
  form->addRow(tr("Find what:"), m_FindWhat);
  form->addRow(tr("Look in:"), m_LookIn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_MatchCase);
  layout->addWidget(m_WholeWord);
}

CFindReplaceDialog::~CFindReplaceDialog()
{
  // Clearing the pointer lets the next Instance call build a new dialog instead of handing out a
  // deleted one.
  if (g_findDialog == this)
    g_findDialog = nullptr;
}

void CFindReplaceDialog::SetProjectFiles(const QStringList& paths)
{
  m_ProjectFiles = paths;
  m_ProjectFiles.removeDuplicates();
}

int CFindReplaceDialog::GetLookIn() const
{
  return m_LookIn->currentIndex();
}

void CFindReplaceDialog::SetLookIn(int choice)
{
  // Only 0 to 2 select an entry; other values leave the choice as it is.
  if (choice >= 0 && choice < m_LookIn->count())
    m_LookIn->setCurrentIndex(choice);
}

QString CFindReplaceDialog::GetFindText() const
{
  return m_FindWhat->currentText();
}

void CFindReplaceDialog::SetFindText(const QString& text)
{
  m_FindWhat->setEditText(text);
}

void CFindReplaceDialog::ApplyStoredOptions()
{
  // setChecked emits toggled only on a change, and the handler then stores the same value again,
  // so the stored options survive this call.
  m_MatchCase->setChecked(m_StoredMatchCase);
  m_WholeWord->setChecked(m_StoredWholeWord);
}

void CFindReplaceDialog::ShowForSearch()
{
  show();
  raise();
  activateWindow();
  ApplyStoredOptions();
  m_FindWhat->setFocus();
  if (m_FindWhat->lineEdit())
    m_FindWhat->lineEdit()->selectAll();
}

void CFindReplaceDialog::SetDocumentLinesSource(DocumentLinesFn source)
{
  g_documentLines = std::move(source);
}

int CFindReplaceDialog::FindInDocument(const QStringList& lines, QPoint* pos, bool backward) const
{
  // Escaping makes the find text literal, so "a.b" does not match "axb".
  QString pattern = QRegularExpression::escape(GetFindText());
  if (m_WholeWord->isChecked())
    pattern = QStringLiteral("\\b(") + pattern + QStringLiteral(")\\b");
  QRegularExpression regExp(pattern, m_MatchCase->isChecked() ? QRegularExpression::NoPatternOption
                                                                : QRegularExpression::CaseInsensitiveOption);
  // An empty document counts as one empty row, and a row past the end is clamped to the last one.
  const int n = std::max(1, lines.size());
  int line = std::min(std::max(pos->y(), 0), n - 1);
  int col = pos->x();
  while (line >= 0 && line < n) {
    const QString text = lines.value(line);
    if (backward) {
      // Tries the starts left of the column, nearest first, with the match pinned to each start.
      // In "foo foo" with column 4, starts 3, 2 and 1 fail and start 0 matches. A negative column
      // takes in the whole row.
      for (int p = (col < 0 ? text.size() : col) - 1; p >= 0; --p) {
        const QRegularExpressionMatch m = regExp.match(text, p, QRegularExpression::NormalMatch,
                                                       QRegularExpression::AnchoredMatchOption);
        if (m.hasMatch()) {
          *pos = QPoint(p, line);
          return m.capturedLength();
        }
      }
      col = -1;
      --line;
    } else {
      // A match that starts at the column itself counts, so to get past a match the caller must
      // pass a later column.
      const QRegularExpressionMatch m = regExp.match(text, std::max(col, 0));
      if (m.hasMatch()) {
        *pos = QPoint(m.capturedStart(), line);
        return m.capturedLength();
      }
      col = 0;
      ++line;
    }
  }
  return 0;
}

void CFindReplaceDialog::FindInSourceWindow(const QString& text, const QString& filePath, const QPoint& cursorPos)
{
  if (!text.isEmpty())
    SetFindText(text);
  const QString findText = GetFindText();
  if (findText.isEmpty())
    return;
  // Without a path the first active file is searched.
  const QString path = filePath.isEmpty() ? m_ActiveFiles.value(0) : filePath;
  const QStringList lines = g_documentLines ? g_documentLines(path) : QStringList();
  m_SearchPos = cursorPos;
  int len = FindInDocument(lines, &m_SearchPos, m_Backward);
  if (len <= 0) {
    // Round once from the document's other end.
    m_SearchPos = m_Backward ? QPoint(-1, 0x7FFFFFFF) : QPoint(0, 0);
    // This pass covers the whole document, so a sole match that the first pass had to skip is
    // found again. Column -1 means the full row, and the huge row number is clamped to the last
    // row.
    len = FindInDocument(lines, &m_SearchPos, m_Backward);
  }
  if (len <= 0) {
    CStatusBar::Instance()->SetStatusMessage(QStringLiteral("no occurence of \"%1\" found.").arg(findText));
    return;
  }
  emit MatchFound(path, m_SearchPos, len);
}

CFindSymbolWidget::CFindSymbolWidget(QWidget* parent, int kind) : QFrame(parent, Qt::Popup), m_Kind(kind)
{
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  m_Name = new QLineEdit(this);
  m_Name->setPlaceholderText(kind == 0 ? tr("Function name") : tr("Global data name"));
  m_List = new QListWidget(this);
  m_Names = ElfApi::GetSymNames(kind == 0 ? ElfApi::GetFunctions() : ElfApi::GetGlobalVars());
  m_Names.removeDuplicates();
  // Sorted once here; Filter keeps this order whenever it refills the list.
  m_Names.sort();
  connect(m_Name, &QLineEdit::textChanged, this, &CFindSymbolWidget::Filter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_Name);
  layout->addWidget(m_List);
  Filter(QString());
}

void CFindSymbolWidget::Filter(const QString& text)
{
  m_List->clear();
  for (const QString& name : m_Names) {
    // A substring in either case is enough: "in" keeps "Main". An empty filter keeps every name.
    if (name.contains(text, Qt::CaseInsensitive))
      m_List->addItem(name);
  }
}
