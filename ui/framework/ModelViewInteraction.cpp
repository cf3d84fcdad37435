// Item interaction, navigation and drag of a model-view window. The row
// geometry the columns and the refresh need lives in ModelViewWindow.cpp;
// the rest answers its none value for now.
#include "ui/framework/ModelViewWindow.h"

#include "ui/framework/TreeView.h"

bool CModelViewWindow::IsEditing(const QModelIndex& index) const
{
  if (!m_View || !m_View->GetEditedIndex().isValid())
    return false;
  if (!index.isValid())
    return true;
  const QModelIndex edited = m_View->GetEditedIndex();
  return edited.sibling(edited.row(), index.column()) == index;
}

void CModelViewWindow::SetCurrentRow(int) {}

void CModelViewWindow::SetCurrentIndex(const QModelIndex& index)
{
  if (m_View)
    m_View->setCurrentIndex(index);
}

void CModelViewWindow::ClearCurrentIndex()
{
  SetCurrentIndex(QModelIndex());
}

QModelIndex CModelViewWindow::GetNextSibling(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetTopLevelIndex(int, int) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetTopLevelAncestor(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetPreviousIndex(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetNextIndex(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::MoveIndex(const QModelIndex&, int) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetIndexAbove(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::IndexAt(const QPoint&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::GetModelIndex(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByItem(const QModelIndex&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByText(const QString&, int) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByName(const QString&) const
{
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindIndexByPath(const QList<int>&, int) const
{
  return QModelIndex();
}

QList<QModelIndex> CModelViewWindow::GetAllRowIndexes(int) const
{
  return {};
}

QList<QModelIndex> CModelViewWindow::GetVisibleRowIndexes(int) const
{
  return {};
}

QList<QModelIndex> CModelViewWindow::GetUpdateIndexes() const
{
  return {};
}

QList<QModelIndex> CModelViewWindow::GetChildIndexes(const QModelIndex&) const
{
  return {};
}

void CModelViewWindow::OnKeyPressed(QKeyEvent*) {}

void CModelViewWindow::OnMouseMoved(QMouseEvent*) {}

void CModelViewWindow::OnContentAreaClicked(QMouseEvent*) {}

void CModelViewWindow::OnTableAreaDoubleClicked(QMouseEvent*) {}

void CModelViewWindow::OnSelectionChanged(const QModelIndex&, const QModelIndex&) {}

QDrag* CModelViewWindow::CreateDrag(const QModelIndex&)
{
  return nullptr;
}
