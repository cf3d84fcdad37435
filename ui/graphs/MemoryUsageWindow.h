// The memory usage window: the program's sections and regions laid over the memory map.
// So far one instance with its name, its empty-window text and the memory
// map's bounds as it last took the map over; its view comes later.
#pragma once

#include "ui/framework/Window.h"
#include "ui/graphs/MemoryMap.h"

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CMemoryUsageWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CMemoryUsageWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // Takes the current memory map over.
  void Update();
  // Zooms to the range.
  void ScaleToFit(U64 start, U64 length);
  // Selects the region of the type at or below the address in start order,
  // when the address is not below its start, and announces its start.
  void SelectRegion(REGION_TYPES type, U64 addr);

  U64 GetLowestStart() const { return m_lowestStart; }
  U64 GetHighestStart() const { return m_highestStart; }
  // The end of the region that reaches highest (exclusive).
  U64 GetHighestEnd() const { return m_highestEnd; }
  U64 GetViewStart() const { return m_viewStart; }
  U64 GetViewLength() const { return m_viewLength; }
  const MEMMAP_REGION& GetSelectedRegion() const { return m_selected; }

private:
  explicit CMemoryUsageWindow(QWidget* parent);

  U64 m_lowestStart = 0;
  U64 m_highestStart = 0;
  U64 m_highestEnd = 0;
  U64 m_viewStart = 0;
  U64 m_viewLength = 0;
  MEMMAP_REGION m_selected;
};
