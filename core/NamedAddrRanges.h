// A list of address ranges with a name and two numbers whose meaning belongs
// to the expression evaluator that fills them.
#pragma once

#include "core/AddrRange.h"

#include <QString>

struct CNamedAddrRanges {
  QAddrRanges ranges;
  QString name;
  U32 number = 0;
  U64 value = 0;
};
