// DWARF tag and attribute numbers that the symbol values test for.
#pragma once

#include "core/Types.h"

enum : U32 {
  kTagArrayType = 1,
  kTagClassType = 2,
  kTagEnumerationType = 4,
  kTagPointerType = 15,
  kTagReferenceType = 16,
  kTagStructureType = 19,
  kTagUnionType = 23,
  kTagBaseType = 36,
  kTagSubprogram = 46,
};

enum : U16 {
  kAttrBitSize = 13,
  kAttrConstValue = 28,
};
