#include "ui/graphs/MemoryUsageWindow.h"

namespace {
CMemoryUsageWindow* g_instance = nullptr;
}

CMemoryUsageWindow* CMemoryUsageWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CMemoryUsageWindow(parent);
  return g_instance;
}

bool CMemoryUsageWindow::Exists()
{
  return g_instance != nullptr;
}

CMemoryUsageWindow::CMemoryUsageWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Memory Usage")) {}

CMemoryUsageWindow::~CMemoryUsageWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No memory map");
}
