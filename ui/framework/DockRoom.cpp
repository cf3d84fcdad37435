#include "ui/framework/DockRoom.h"

bool DockLeftRoom(int shownLength, const std::vector<DockLengthChange>& others, int usable)
{
  if (shownLength < usable)
    return false;
  // A dock already shorter than that before (the user's choice) only may not shrink.
  for (const DockLengthChange& other : others)
    if (other.after < usable && other.after < other.before)
      return false;
  return true;
}
