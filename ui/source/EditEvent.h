// An edit of a source document as the editor announces it, so that marks
// and breakpoints on the rows below the change can follow their lines.
#pragma once

#include "core/Types.h"

#include <QMetaType>

struct EDIT_EVENT {
  U32 kind;   // 1 lines added, 2 lines removed, 0 line count unchanged
  int row;    // the row at which the change happened
  int delta;  // the new line count minus the old
};
Q_DECLARE_METATYPE(EDIT_EVENT)
