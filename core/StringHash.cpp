/*
 * Folds each UTF-16 unit into a running 28-bit value; empty text gives 0.
 */
#include "core/StringHash.h"

#include <QString>

U32 StringHash(const QString& text)
{
  U32 h = 0;
  const QChar* p = text.constData();
  for (int i = 0, n = text.size(); i < n; ++i) {
    h = (h << 4) + p[i].unicode();
    h ^= (h & 0xF0000000u) >> 23;
    h &= 0x0FFFFFFFu;
  }
  return h;
}
