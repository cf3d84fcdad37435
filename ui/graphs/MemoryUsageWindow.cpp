#include "ui/graphs/MemoryUsageWindow.h"

#include "ui/framework/WindowRegistry.h"

CMemoryUsageWindow* CMemoryUsageWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CMemoryUsageWindow>(parent, [](QWidget* p) { return new CMemoryUsageWindow(p); });
}

bool CMemoryUsageWindow::Exists()
{
  return CWindowRegistry::Exists<CMemoryUsageWindow>();
}

CMemoryUsageWindow::CMemoryUsageWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Memory Usage"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CMemoryUsageWindow::~CMemoryUsageWindow()
{
  CWindowRegistry::Leave(this);
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No memory map");
}

void CMemoryUsageWindow::Update()
{
  MemoryMap_UpdateBounds();
  const MEMORY_MAP_BOUNDS bounds = MemoryMap_GetBounds();
  m_lowestStart = bounds.lowestStart;
  m_highestStart = bounds.highestStart;
  m_highestEnd = bounds.highestEnd;
  ScaleToFit(bounds.lowestStart, bounds.highestEnd - bounds.lowestStart);
}

void CMemoryUsageWindow::ScaleToFit(U64 start, U64 length)
{
  m_viewStart = start;
  m_viewLength = length;
  update();
}

void CMemoryUsageWindow::SelectRegion(const MEMORY_REGION& region)
{
  m_selected = region;
  emit InstSelected(static_cast<I64>(region.start));
}
