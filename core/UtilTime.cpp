/*
 * Splits a time count into hours down to micro- or nanoseconds by repeated remainder and division,
 * prints it without hours or minutes that would lead with zero, and picks a text width by
 * magnitude. The text lives in the per-thread shared buffer, whose next user overwrites it.
 */
#include "core/Util.h"
#include "core/UtilBuffers.h"

char* UTIL_FormatTime(U64 time, bool withUnit, bool nanoseconds, bool groupSeparator)
{
  U32 ns = 0;
  if (nanoseconds) {
    ns = static_cast<U32>(time % 1000);
    time /= 1000;
  }
  // Without nanoseconds the input counts microseconds: 3723000045 gives us 45, ms 0, s 3, m 2 and
  // h 1, printed as "1:02:03.000 045 s" with unit and separator.
  const U32 us = static_cast<U32>(time % 1000);
  time /= 1000;
  const U32 ms = static_cast<U32>(time % 1000);
  time /= 1000;
  const U32 s = static_cast<U32>(time % 60);
  time /= 60;
  const U32 m = static_cast<U32>(time % 60);
  const U64 h = time / 60;
  const char* sep = groupSeparator ? " " : "";
  const char* unit = withUnit ? " s" : "";

  char* buf = UtilSharedTextBuffer();
  const U32 size = kUtilSharedTextBufferSize;
  // Hours are not limited: print them as a 64-bit number.
  if (nanoseconds) {
    if (h == 0 && m == 0)
      UTIL_snprintf(buf, size, "%u.%03u%s%03u%s%03u%s", s, ms, sep, us, sep, ns, unit);
    else if (h == 0)
      UTIL_snprintf(buf, size, "%02u:%02u.%03u%s%03u%s%03u%s", m, s, ms, sep, us, sep, ns, unit);
    else
      UTIL_snprintf(buf, size, "%llu:%02u:%02u.%03u%s%03u%s%03u%s", h, m, s, ms, sep, us, sep, ns,
                    unit);
  } else {
    if (h == 0 && m == 0)
      UTIL_snprintf(buf, size, "%u.%03u%s%03u%s", s, ms, sep, us, unit);
    else if (h == 0)
      UTIL_snprintf(buf, size, "%02u:%02u.%03u%s%03u%s", m, s, ms, sep, us, unit);
    else
      UTIL_snprintf(buf, size, "%llu:%02u:%02u.%03u%s%03u%s", h, m, s, ms, sep, us, unit);
  }
  return buf;
}

int UTIL_GetTimeTextWidth(U64 time)
{
  const double t = static_cast<double>(time);
  // Read as nanoseconds, the limits are 1000, 100, 10 and 1 hours, then one minute. A value equal
  // to a limit gets the smaller width.
  if (t > 3.6e15)
    return 22;
  if (t > 3.6e14)
    return 21;
  if (t > 3.6e13)
    return 20;
  if (t > 3.6e12)
    return 18;
  if (t > 6e10)
    return 16;
  return 13;
}
