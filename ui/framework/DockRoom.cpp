#include "ui/framework/DockRoom.h"

bool DockFitsBeside(int areaLength, int rows)
{
  return rows <= 0 || areaLength / (rows + 1) >= kUsableDockLength;
}
