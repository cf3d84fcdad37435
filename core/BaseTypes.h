// Base-type codes of values: the scalar numbering of Qt 4's meta-types,
// defined here because Qt 5 numbers several of them differently.
#pragma once

enum BASE_TYPES {
  BASE_TYPE_RAW = 0,  // a raw value without a known type, taken as 64-bit unsigned
  BASE_TYPE_BOOL = 1,
  BASE_TYPE_INT = 2,
  BASE_TYPE_UINT = 3,
  BASE_TYPE_LONGLONG = 4,
  BASE_TYPE_ULONGLONG = 5,
  BASE_TYPE_DOUBLE = 6,
  BASE_TYPE_TEXT = 10,
  BASE_TYPE_REFERENCE = 16,
  BASE_TYPE_UNION = 23,  // the symbol layer stores the DWARF tag here
  BASE_TYPE_POINTER = 128,
  BASE_TYPE_LONG = 129,
  BASE_TYPE_SHORT = 130,
  BASE_TYPE_CHAR = 131,
  BASE_TYPE_ULONG = 132,
  BASE_TYPE_USHORT = 133,
  BASE_TYPE_UCHAR = 134,
  BASE_TYPE_FLOAT = 135,
};

// The meta-type name of a scalar code ("int", "void*", "ulong", ...); null for
// any other code.
const char* GetBaseTypeMetaName(int baseType);
