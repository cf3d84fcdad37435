// Saved view states of a model-view window: none are kept yet.
#include "ui/framework/ModelViewWindow.h"

void CModelViewWindow::ClearStateBackup()
{
  m_ViewStates.clear();
}

void CModelViewWindow::BackupState(int) {}

void CModelViewWindow::RestoreState(int, U32) {}
