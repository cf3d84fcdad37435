/*
 * Compares zone names case-sensitively, so "default" does not match an empty name.
 */
#include "core/MemZone.h"

bool IsSameZoneName(const QString& a, const QString& b)
{
  static const QString kDefault = QStringLiteral("Default");
  if (a.isEmpty() && b == kDefault)
    return true;
  if (b.isEmpty() && a == kDefault)
    return true;
  return a == b;
}
