// The header state bytes of a model-view window.
#include "ui/framework/ModelViewWindow.h"

#include <QHeaderView>

QByteArray CModelViewWindow::GetHeaderState() const
{
  return m_Header ? m_Header->saveState() : QByteArray();
}

bool CModelViewWindow::SetHeaderState(QByteArray state)
{
  if (!m_Header)
    return false;
  if (!state.isEmpty())
    m_Header->restoreState(state);
  return true;
}
