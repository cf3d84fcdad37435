#include "ui/framework/DockRoom.h"

bool DockFitsBeside(int areaLength, int rows, int usable)
{
  return rows <= 0 || areaLength / (rows + 1) >= usable;
}
