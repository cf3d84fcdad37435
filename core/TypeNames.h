// C type names reduced to short canonical names, base-type codes, and the
// target size and C spelling of each code (a 32-bit target).
#pragma once

#include <QString>

QString NormalizeTypeName(const QString& name);
// The code of a type name; qualifiers anywhere keep the type's signedness.
int GetBaseTypeId(const QString& name);
int GetBaseTypeSize(int baseType);
const char* GetBaseTypeName(int baseType);
