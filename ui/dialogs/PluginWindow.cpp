/*
 * Shows the plug-in's table in a tree view through a sort filter, and turns the host's list
 * commands into changes of the data model. PerformListCommand picks an operation by name, the
 * operation edits the model by model row and column, and the model's signals update the view. Row
 * insertions, removals and resets also post one deferred OnRowsChanged, which hides the
 * empty-window overlay once there are rows and fits the columns when the first ones arrive. Coming
 * into view asks the plug-in for an update.
 */
#include "ui/dialogs/PluginWindow.h"

#include "commands/ActionLinking.h"
#include "core/ui/Icons.h"
#include "ui/dialogs/PluginDataModel.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>

CPluginWindow::CPluginWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CModelViewWindow(parent, name, flags)
{
  auto* view = new CTreeView(this);
  setCentralWidget(view);
  SetView(view, true);
  // Set only after SetView, so until here the accessors answer from their null checks, with empty
  // values, 0 or -1.
  m_model = new CPluginDataModel(this);
  SetModel(m_model, new CSortFilter(view, m_model));
  // Rows coming or going decide whether the content or the empty-window
  // overlay shows: once per burst of the plug-in's changes.
  for (const char* signal : {SIGNAL(rowsInserted(QModelIndex, int, int)), SIGNAL(rowsRemoved(QModelIndex, int, int)),
                             SIGNAL(modelReset())})
    connect(m_model, signal, this, SLOT(ScheduleRowsChanged()));
  // The table survives hiding; a disconnect empties it.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
}

CPluginWindow::~CPluginWindow()
{
  UnlinkWindowActions(this);
}

U32 CPluginWindow::GetListViewHandle() const
{
  // Folds upper address bits into the lower 32, since the handle is narrower than a 64-bit
  // pointer: 0x100000010 shifted right by 31 is 2, and the low half of the exclusive or is 0x12.
  const U64 address = reinterpret_cast<quintptr>(GetView());
  const U32 handle = static_cast<U32>(address ^ (address >> 31));
  // 0 means "no window" to the plug-in.
  return handle != 0 ? handle : 1;
}

void CPluginWindow::SetPluginWindowID(U32 id)
{
  // The id is stored first because GetName looks the name up by it.
  m_windowId = id;
  SetName(GetName());
  setWindowTitle(GetName());
}

QString CPluginWindow::GetName() const
{
  return RTOSPlugin_GetInfoName(m_windowId);
}

bool CPluginWindow::IsVisible() const
{
  return CModelViewWindow::IsVisible();
}

QIcon CPluginWindow::GetCellIcon(int row, int column) const
{
  return m_model ? m_model->GetCell(row, column).icon : QIcon();
}

QString CPluginWindow::GetCellText(int row, int column) const
{
  return m_model ? m_model->GetCell(row, column).text : QString();
}

int CPluginWindow::FindColumn(const QString& title) const
{
  return m_model ? m_model->FindColumn(title) : -1;
}

// A name QColor cannot read stores an invalid colour, which also takes away one set earlier.
int CPluginWindow::SetColor(int row, int column, const QString& name)
{
  return m_model ? m_model->SetCellColor(row, column, QColor(name)) : -1;
}

int CPluginWindow::SetValue(int row, int column, const QString& text)
{
  if (!m_model)
    return -1;
  // Later values leave the kind alone: a column that began with 12 keeps its floating-point flag
  // even when Ready is written into it.
  if (column >= 0 && !m_kindSet.contains(column))
    SetColumnKind(column, text);
  return m_model->SetCellText(row, column, text);
}

int CPluginWindow::SetIcon(int row, int column, const QString& name)
{
  if (!m_model)
    return -1;
  // Resource names only: a path would reach into the file system.
  const bool resource = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
  // A refused name stores a null icon, which clears the cell's previous one and still returns 0
  // for a cell in range.
  return m_model->SetCellIcon(row, column, resource ? GetIcon(name) : QIcon());
}

int CPluginWindow::SetSelectedRow(int row)
{
  if (!m_model)
    return -1;
  // The view may be sorted or filtered, so the model row is mapped to its place there; a row out
  // of range passes on an invalid index instead.
  const QModelIndex cell = m_model->IsCell(row, 0) ? m_model->index(row, 0) : QModelIndex();
  SetCurrentIndex(cell.isValid() ? MapFromSource(cell) : QModelIndex());
  return 0;
}

int CPluginWindow::SetColumnWidth(int column, int width)
{
  if (QHeaderView* header = GetHeader())
    header->resizeSection(column, width);
  return 0;
}

// Decimal is tried before hexadecimal, so 12 counts as floating-point although it would parse as
// hexadecimal too. 0x1F fails as a decimal and becomes hexadecimal, as does FACE without a prefix.
// Ready, a bare 0x and empty text end up as text.
int CPluginWindow::SetColumnKind(int column, const QString& text)
{
  if (column < 0)
    return -1;
  const QString trimmed = text.trimmed();
  bool number = false;
  trimmed.toDouble(&number);
  U8 flags = COLUMN_FLAG_TEXT;
  if (number) {
    flags = COLUMN_FLAG_FLOAT;
  } else {
    bool hex = false;
    const bool prefixed = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    trimmed.mid(prefixed ? 2 : 0).toULongLong(&hex, 16);
    if (hex)
      flags = COLUMN_FLAG_HEX;
  }
  SetColumnFlags(column, flags);
  m_kindSet.insert(column);
  return 0;
}

int CPluginWindow::AddColumn(const QString& title)
{
  if (!m_model)
    return -1;
  m_model->AddColumn(title);
  return 0;
}

int CPluginWindow::DeleteColumn(int column)
{
  return m_model ? m_model->DeleteColumn(column) : -1;
}

int CPluginWindow::AddRow()
{
  if (!m_model)
    return -1;
  m_model->AddRow();
  return 0;
}

int CPluginWindow::DeleteRow(int row)
{
  return m_model ? m_model->DeleteRow(row) : -1;
}

// Names match whatever the case of their letters, and unknown ones do nothing. An argument left
// out is an invalid variant, which toInt reads as 0 and toString as empty text. The operations'
// results are dropped.
void CPluginWindow::PerformListCommand(const QString& name, const QVariant& arg1, const QVariant& arg2,
                                       const QVariant& arg3)
{
  const auto is = [&name](const char* command) {
    return name.compare(QLatin1String(command), Qt::CaseInsensitive) == 0;
  };
  if (is("SetColor"))
    SetColor(arg1.toInt(), arg2.toInt(), arg3.toString());
  else if (is("SetValue"))
    SetValue(arg1.toInt(), arg2.toInt(), arg3.toString());
  else if (is("SetIcon"))
    SetIcon(arg1.toInt(), arg2.toInt(), arg3.toString());
  else if (is("AddColumn"))
    AddColumn(arg1.toString());
  else if (is("DeleteColumn"))
    DeleteColumn(arg1.toInt());
  else if (is("SetColumnWidth"))
    SetColumnWidth(arg1.toInt(), arg2.toInt());
  else if (is("SetSelectedRow"))
    SetSelectedRow(arg1.toInt());
  else if (is("AddRow"))
    AddRow();
  else if (is("DeleteRow"))
    DeleteRow(arg1.toInt());
}

// The column titles and the kinds already fixed stay for the next fill.
void CPluginWindow::ClearTableRows()
{
  if (m_model)
    m_model->Clear();
}

int CPluginWindow::GetTableColumnCount() const
{
  return m_model ? m_model->columnCount() : 0;
}

int CPluginWindow::GetTableRowCount() const
{
  return m_model ? m_model->rowCount() : 0;
}

void CPluginWindow::ScheduleRowsChanged()
{
  if (m_rowsChangePending)
    return;
  // Stays set until the queued call runs: clearing the table and adding five rows sends six
  // signals but posts one call.
  m_rowsChangePending = true;
  // The method is looked up by name at run time, so it must stay a slot with this spelling.
  QMetaObject::invokeMethod(this, "OnRowsChanged", Qt::QueuedConnection);
}

void CPluginWindow::OnRowsChanged()
{
  // Cleared first, so a row change made while the rest runs can post another call.
  m_rowsChangePending = false;
  // The window base's part only: the model-view base would also drop the
  // current row, which the plug-in or the user may just have chosen.
  CWindow::OnContentChanged();
  const bool filled = GetTableRowCount() > 0;
  // The overlay of an empty window goes with the first rows; an emptied
  // window paints it again.
  if (filled && buttonFrame)
    buttonFrame->hide();
  update();
  QWidget* content = centralWidget();
  // Only the step from empty to filled fits the columns. A clear and refill within one burst looks
  // filled before and after, so the column widths are left as they were.
  if (filled && !m_wasFilled && content && content->isVisible())
    ResizeColumns(true);
  m_wasFilled = filled;
}

void CPluginWindow::OnVisibilityChanged(bool visible)
{
  if (visible) {
    // The plug-in refills the table as the window comes into view.
    RTOSPlugin_OnUpdate(m_windowId);
    // Comes after the update call, so that rows it has written count towards the widths.
    ResizeColumns(true);
  }
  ResizeColumnsIfShown();
  CWindow::OnVisibilityChanged(visible);
}

void CPluginWindow::OnContextMenuRequested(QPoint)
{
  if (!IsVisible() || !actionToggleFilterBar)
    return;
  CPopupMenu menu(this);
  // Brings the tick in line with the bar just before the menu opens.
  actionToggleFilterBar->setChecked(IsFilterBarShown());
  menu.addAction(actionToggleFilterBar);
  menu.Exec(QCursor::pos());
}

void CPluginWindow::OnSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
  ScrollTo(current, QAbstractItemView::EnsureVisible);
}
