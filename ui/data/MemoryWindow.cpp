#include "ui/data/MemoryWindow.h"

namespace {
QList<CMemoryWindow*> g_memoryWindows;
CMemoryWindow* g_currentMemoryWindow = nullptr;
}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* parent, Qt::WindowFlags flags) : CWindow(parent, QString(), flags) {}

CMemoryWindow::~CMemoryWindow()
{
  g_memoryWindows.removeAll(this);
  if (g_currentMemoryWindow == this)
    g_currentMemoryWindow = nullptr;
}

CMemoryWindow* CMemoryWindow::GetInstance(int n)
{
  return n >= 0 && n < g_memoryWindows.size() ? g_memoryWindows.at(n) : nullptr;
}

void CMemoryWindow::SetInstances(const QList<CMemoryWindow*>& windows)
{
  g_memoryWindows = windows;
}

CMemoryWindow* CMemoryWindow::GetCurrent()
{
  return g_currentMemoryWindow;
}

void CMemoryWindow::SetCurrent(CMemoryWindow* window)
{
  g_currentMemoryWindow = window;
}

bool CMemoryWindow::IsMatched(QString input) const
{
  if (ResolveAlias(input) == QLatin1String("Memory"))
    return g_currentMemoryWindow == this;
  return CWindow::IsMatched(input);
}

QString CMemoryWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No memory shown");
  return CWindow::GetEmptyWindowText(state);
}
