/*
 * Serves a table view with one row per cleaned source path, held as a list of CSrcFile records in
 * m_Files. Load gathers the paths from ElfApi and swaps in the whole list within a model reset,
 * while Update replaces just the records of files that were missing and can now be found. Views
 * read through data, which takes the display text from GetCellText and hands out raw numbers and
 * the exists flag under separate roles. An edit of a path writes no row here: setData runs the
 * alias command and leaves the rows to its handler.
 */
#include "ui/source/SourceFilesDataModel.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/Units.h"
#include "core/ui/Icons.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMap>
#include <QPair>

namespace {

// Indexed by column number, so the order must follow the kCol constants: entry 4, "Path", belongs
// to kColPath.
const char* const kColumnHeaders[CSourceFilesDataModel::kColCount] = {"File", "Status", "Size", "#Insts", "Path"};

// The path itself while it names a file, else where the finder's rules put it.
QString ResolveSrcFilePath(const QString& path)
{
  if (FileExists(path))
    return path;
  // When the finder has no answer the given path is kept, so Load still makes a row for a file
  // that cannot be found.
  const QString resolved = CFileFinder::Instance()->Resolve(path);
  return resolved.isEmpty() ? path : resolved;
}

}  // namespace

CSourceFilesDataModel::CSourceFilesDataModel(CModelViewWindow* owner) : CTableModel(owner)
{
  setObjectName(QStringLiteral("SrcFilesDataModel"));
}

CSourceFilesDataModel::~CSourceFilesDataModel() = default;

int CSourceFilesDataModel::rowCount(const QModelIndex& parent) const
{
  // A valid parent is a cell of this flat table; answering 0 for it keeps views from looking for
  // child rows.
  return parent.isValid() ? 0 : m_Files.size();
}

int CSourceFilesDataModel::columnCount(const QModelIndex&) const
{
  return kColCount;
}

QString CSourceFilesDataModel::GetCellText(const CSrcFile& file, int col) const
{
  switch (col) {
  case kColFile:
    return file.knownFileName;
  case kColStatus:
    // A missing file with code is still compiled; its icon tells it is missing.
    return file.HasCode() ? QStringLiteral("compiled") : QStringLiteral("included");
  case kColSize:
    // A size of zero leaves the cell empty, while the instruction count below is formatted even
    // when it is zero.
    return file.codeSize ? FormatDecimalUInt(file.codeSize, true) : QString();
  case kColInsts:
    return FormatDecimalUInt(file.instCount, true);
  case kColPath:
    return file.cleanedPath;
  default:
    return QString();
  }
}

QVariant CSourceFilesDataModel::data(const QModelIndex& index, int role) const
{
  // An index kept by a caller while the list shrank can lie past the end, and at() below needs a
  // row inside the list.
  if (!index.isValid() || index.parent().isValid() || index.row() >= m_Files.size() ||
      index.column() >= kColCount)
    return CTableModel::data(index, role);
  const CSrcFile& file = m_Files.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return GetCellText(file, index.column());
  case Qt::DecorationRole:
    if (index.column() != kColFile)
      return QVariant();
    // Existence is tested before code, so a missing file gets the exclamation icon whether or not
    // it has code.
    if (!file.exists)
      return GetIcon(QStringLiteral("document--exclamation.png"));
    return GetIcon(file.HasCode() ? QStringLiteral("document-binary.png") : QStringLiteral("document-empty.png"));
  case Qt::ToolTipRole:
    if (index.column() == kColPath)
      return file.cleanedPath;
    return file.GetToolTip();
  case ITEM_ROLE_VALUE:
    // Plain numbers, because text compares digit by digit: as text, 1000 would come before 999.
    if (index.column() == kColSize)
      return QVariant::fromValue<qulonglong>(file.codeSize);
    if (index.column() == kColInsts)
      return QVariant::fromValue<qulonglong>(file.instCount);
    return QVariant();
  case ITEM_ROLE_SORT_FIRST:
    // SrcFilesSortFilter reads this role to keep existing files ahead of missing ones in the
    // numeric columns.
    return file.exists;
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  default:
    return CTableModel::data(index, role);
  }
}

bool CSourceFilesDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (!index.isValid() || index.column() != kColPath || role != Qt::EditRole)
    return CTableModel::setData(index, value, role);
  const QString oldPath = GetCellText(GetRecord(index), kColPath);
  const QString newPath = value.toString();
  // The alias command's handler updates the rows; an unchanged text runs nothing.
  if (newPath != oldPath)
    PerformCommand(kProjAddFileAlias, oldPath, newPath);
  return true;
}

QVariant CSourceFilesDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColCount)
    return QString::fromLatin1(kColumnHeaders[section]);
  return CTableModel::headerData(section, orientation, role);
}

// Trims the range to the end of the list: with 5 rows, row 3 and count 10 give last = min(13, 5) -
// 1 = 4, so rows 3 and 4 go. A range that covers the whole list becomes a reset through Clear.
bool CSourceFilesDataModel::removeRows(int row, int count, const QModelIndex& parent)
{
  if (parent.isValid() || row < 0 || count < 1)
    return false;
  if (row == 0 && count >= m_Files.size()) {
    Clear();
    return true;
  }
  if (row >= m_Files.size())
    return false;
  const int last = qMin(row + count, m_Files.size()) - 1;
  // Qt wants the last row inclusive here, while erase takes an exclusive end, hence the + 1 below.
  beginRemoveRows(QModelIndex(), row, last);
  m_Files.erase(m_Files.begin() + row, m_Files.begin() + last + 1);
  endRemoveRows();
  return true;
}

Qt::ItemFlags CSourceFilesDataModel::flags(const QModelIndex& index) const
{
  // CSourceFilesWindow::OnItemDoubleClicked tests the editable flag to tell a path edit from a
  // request to open the file.
  if (index.isValid() && index.column() == kColPath)
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
  return CTableModel::flags(index);
}

void CSourceFilesDataModel::Clear()
{
  BeginReset();
  m_Files.clear();
  EndReset();
}

QString CSourceFilesDataModel::GetItemToolTip(const QModelIndex& index) const
{
  return GetRecord(index).GetToolTip();
}

QString CSourceFilesDataModel::GetItemText(const QModelIndex& index) const
{
  if (!index.isValid() || index.row() >= m_Files.size())
    return QString();
  return GetCellText(m_Files.at(index.row()), index.column());
}

void CSourceFilesDataModel::Load()
{
  QElapsedTimer timer;
  timer.start();
  const QStringList paths = ElfApi::GetSrcFilePaths();
  // By cleaned path, so that the rows come in a fixed order; of two paths
  // that clean to one the file with more code stays.
  QMap<QString, CSrcFile> gathered;
  for (const QString& path : paths) {
    CSrcFile file(ResolveSrcFilePath(path));
    auto it = gathered.find(file.cleanedPath);
    // With equal code sizes the file met first stays.
    if (it == gathered.end())
      gathered.insert(file.cleanedPath, file);
    else if (file.codeSize > it->codeSize)
      *it = file;
  }
  // Resolving and gathering are done by now, so the reset spans no more than the assignment.
  BeginReset();
  m_Files = gathered.values();
  EndReset();
  qDebug().noquote() << "Source files window initialized in" << FormatElapsedTime(timer.nsecsElapsed());
}

void CSourceFilesDataModel::Update()
{
  // Resolved before the reset: the finder announces a found file at once,
  // and the path replacement that follows must not fall inside the reset.
  QList<QPair<int, QString>> found;
  for (int row = 0; row < m_Files.size(); ++row) {
    if (m_Files.at(row).exists)
      continue;
    const QString resolved = CFileFinder::Instance()->Resolve(m_Files.at(row).path);
    if (!resolved.isEmpty())
      found.append({row, resolved});
  }
  // The row numbers in found were taken before this point, so nothing that runs during Resolve may
  // add or remove rows.
  BeginReset();
  for (const auto& file : found)
    m_Files[file.first] = CSrcFile(file.second);
  EndReset();
  // Sent after EndReset, since a change of a single cell means nothing to a view in the middle of
  // a reset.
  for (const auto& file : found)
    NotifyPathChanged(file.first);
}

void CSourceFilesDataModel::ReplacePath(const QString& origPath, const QString& resolvedPath)
{
  // Goes on after a match, because more than one row may hold the same path.
  for (int row = 0; row < m_Files.size(); ++row) {
    if (m_Files.at(row).path != origPath)
      continue;
    m_Files[row].path = resolvedPath;
    NotifyPathChanged(row);
  }
}

const CSrcFile& CSourceFilesDataModel::GetRecord(const QModelIndex& index) const
{
  // Gives callers something to refer to when the index is outside the list. A reference to a real
  // row holds until m_Files next changes.
  static const CSrcFile none;
  if (!index.isValid() || index.row() < 0 || index.row() >= m_Files.size())
    return none;
  return m_Files.at(index.row());
}

void CSourceFilesDataModel::NotifyPathChanged(int row)
{
  const QModelIndex cell = index(row, kColPath);
  emit dataChanged(cell, cell);
}
