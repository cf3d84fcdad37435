#include "core/Util.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Caps a minimum digit count so that a format with an absurd count cannot
// keep the formatter busy; the buffer is never that large.
const U32 kMaxDigitCount = 65536;

struct Output {
  char* buf;
  U32 size;
  U32 written;

  void Put(char c)
  {
    if (written + 1 < size)
      buf[written] = c;
    if (written < size)
      ++written;
  }
  bool Full() const { return written + 1 >= size; }
};

// Digits of value in base with at least minDigits digits, most significant
// first. Counts beyond what the value type can hold come out as leading zeros.
template <typename T>
void PutDigits(Output& out, T value, U32 base, U32 minDigits)
{
  const U32 widest = base == 16 ? sizeof(T) * 2 : (sizeof(T) == 8 ? 20 : 10);
  for (; minDigits > widest && !out.Full(); --minDigits)
    out.Put('0');
  if (minDigits > widest)
    return;
  T divisor = 1;
  for (U32 i = 1; i < minDigits; ++i)
    divisor *= base;
  while (value / divisor >= base)
    divisor *= base;
  while (divisor != 0) {
    out.Put(kDigits[(value / divisor) % base]);
    divisor /= base;
  }
}

void PutSigned(Output& out, I64 value, bool wide, U32 minDigits)
{
  U64 magnitude = value < 0 ? 0 - static_cast<U64>(value) : static_cast<U64>(value);
  if (value < 0)
    out.Put('-');
  if (wide)
    PutDigits<U64>(out, magnitude, 10, minDigits);
  else
    PutDigits<U32>(out, static_cast<U32>(magnitude), 10, minDigits);
}

}  // namespace

char* UTIL_vsnprintf(char* buf, U32 size, const char* fmt, va_list args)
{
  if (!buf || size == 0)
    return nullptr;
  Output out{buf, size, 0};
  const char* p = fmt ? fmt : "";
  while (*p) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.Put('%');
      ++p;
      continue;
    }
    if (*p == '.')
      ++p;
    U32 minDigits = 0;
    while (*p >= '0' && *p <= '9') {
      minDigits = minDigits * 10 + static_cast<U32>(*p - '0');
      if (minDigits > kMaxDigitCount)
        minDigits = kMaxDigitCount;
      ++p;
    }
    int longs = 0;
    while (*p == 'l') {
      ++longs;
      ++p;
    }
    const bool wide = longs >= 2;
    const char conversion = *p;
    if (conversion == '\0')
      break;
    ++p;
    switch (conversion) {
    case 'd':
    case 'i':
      PutSigned(out, wide ? va_arg(args, long long) : va_arg(args, int), wide, minDigits);
      break;
    case 'u':
    case 'x':
    case 'X': {
      const U32 base = conversion == 'u' ? 10 : 16;
      if (wide)
        PutDigits<U64>(out, va_arg(args, unsigned long long), base, minDigits);
      else
        PutDigits<U32>(out, va_arg(args, unsigned int), base, minDigits);
      break;
    }
    case 'c':
      out.Put(static_cast<char>(va_arg(args, int)));
      break;
    case 's': {
      const char* text = va_arg(args, const char*);
      for (; text && *text && !out.Full(); ++text)
        out.Put(*text);
      break;
    }
    case 'p': {
      const U32 low = static_cast<U32>(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
      PutDigits<U32>(out, low, 16, 8);
      break;
    }
    default:  // unsupported conversions and flags print nothing and take no argument
      break;
    }
  }
  const U32 end = out.written < size ? out.written : size - 1;
  buf[end] = '\0';
  return buf + end;
}

char* UTIL_snprintf(char* buf, U32 size, const char* fmt, ...)
{
  if (!buf || size == 0)
    return nullptr;
  va_list args;
  va_start(args, fmt);
  char* end = UTIL_vsnprintf(buf, size, fmt, args);
  va_end(args);
  return end;
}

char* UTIL_sprintfStatic(const char* fmt, ...)
{
  // One buffer per thread: the device thread and the GUI thread both format here.
  static thread_local char buffer[4096];
  va_list args;
  va_start(args, fmt);
  UTIL_vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}
