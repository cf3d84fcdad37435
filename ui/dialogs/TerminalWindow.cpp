#include "ui/dialogs/TerminalWindow.h"

namespace {
CTerminalWindow* g_instance = nullptr;
}

CTerminalWindow* CTerminalWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CTerminalWindow(parent);
  return g_instance;
}

bool CTerminalWindow::Exists()
{
  return g_instance != nullptr;
}

CTerminalWindow::CTerminalWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Terminal")) {}

CTerminalWindow::~CTerminalWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

void CTerminalWindow::AddText(QString text)
{
  m_text += text;
}

QString CTerminalWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No terminal output");
  return CWindow::GetEmptyWindowText(state);
}
