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
  // Widths a user gave (kept in the user file) are not fitted again.
  if (!state.isEmpty() && m_Header->restoreState(state))
    m_StartFit.EndWaiting(m_Header->count());
  return true;
}
