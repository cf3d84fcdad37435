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
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  if (bounds.Count == 0)
    bounds.LowestAddr = 0;
  m_lowestStart = bounds.LowestAddr;
  m_highestStart = bounds.HighestAddr;
  m_highestEnd = bounds.HighestEnd;
  ScaleToFit(bounds.LowestAddr, bounds.HighestEnd - bounds.LowestAddr);
}

void CMemoryUsageWindow::ScaleToFit(U64 start, U64 length)
{
  m_viewStart = start;
  m_viewLength = length;
  update();
}

void CMemoryUsageWindow::SelectRegion(REGION_TYPES type, U64 addr)
{
  MEMMAP_REGION region;
  if (MemMap_GetRegion(type, MemMap_FindRegion(type, MEMMAP_ORDER_START, addr), &region) < 0 || addr < region.Addr)
    return;
  m_selected = region;
  emit InstSelected(static_cast<I64>(region.Addr));
}
