/*
 * Edits C strings in place, copies them within a size limit and supplies text from per-thread
 * buffers. Both replace functions go through ReplaceAt, which shifts the tail inside the caller's
 * buffer, so the caller must provide room for the longer text.
 */
#include "core/Util.h"
#include "core/UtilBuffers.h"

#include <cstring>

// The text lasts only until the same thread next writes to this buffer, as UTIL_FormatTime does.
char* UtilSharedTextBuffer()
{
  static thread_local char buffer[kUtilSharedTextBufferSize];
  return buffer;
}

namespace {

// Replaces the occurrence of find at position hit; returns the position after
// the inserted text.
char* ReplaceAt(char* hit, size_t findLen, const char* repl, size_t replLen)
{
  // The tail moves first, with its terminator, or a longer replacement would overwrite it. The
  // ranges may overlap, hence memmove.
  std::memmove(hit + replLen, hit + findLen, std::strlen(hit + findLen) + 1);
  std::memcpy(hit, repl, replLen);
  return hit + replLen;
}

}  // namespace

int UTIL_StrReplace(char* text, const char* find, const char* repl)
{
  if (!text || !find || !repl)
    return -1;
  const size_t findLen = std::strlen(find);
  if (findLen == 0)
    return 0;
  const size_t replLen = std::strlen(repl);
  char* from = text;
  // The search resumes after the inserted text, so replacing "a" with "aa" comes to an end.
  while (char* hit = std::strstr(from, find))
    from = ReplaceAt(hit, findLen, repl, replLen);
  return 0;
}

int UTIL_StrReplaceFirst(char* text, const char* find, const char* repl)
{
  if (!text || !find || !repl)
    return -1;
  const size_t findLen = std::strlen(find);
  if (findLen == 0)
    return 0;
  if (char* hit = std::strstr(text, find))
    ReplaceAt(hit, findLen, repl, std::strlen(repl));
  return 0;
}

int UTIL_Quote(char* text)
{
  if (!text)
    return -1;
  const size_t len = std::strlen(text);
  // At most 253 characters pass: with two quotes and the terminator they fill 256 bytes.
  if (len + 2 >= 256)
    return -1;
  std::memmove(text + 1, text, len);
  text[0] = '"';
  text[len + 1] = '"';
  text[len + 2] = '\0';
  return 0;
}

const char* UTIL_GetSpaces(int n)
{
  static const char* const kFew[] = {"", " ", "  ", "   ", "    ", "     ", "      ", "       ",
                                     "        ", "         ", "          "};
  if (n < 1)
    return "";
  if (n <= 10)
    return kFew[n];
  static thread_local char buffer[1024];
  // One byte stays for the terminator. The next call with n above 10 on this thread overwrites the
  // result.
  const int count = n < 1023 ? n : 1023;
  std::memset(buffer, ' ', static_cast<size_t>(count));
  buffer[count] = '\0';
  return buffer;
}

const char* UTIL_GetFileName(const char* path)
{
  if (!path)
    return "";
  const char* name = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\')
      name = p + 1;
  // A path without a separator, or with one at its end, gives an empty string.
  return name ? name : "";
}

void UTIL_StrCopy(char* dst, const char* src, U32 size)
{
  UTIL_CopyString(dst, src, size);
}

U32 UTIL_CopyString(char* dst, const char* src, U32 size)
{
  if (!dst || !src || size == 0)
    return 0;
  U32 n = 0;
  while (n + 1 < size && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
  return n;
}

void UTIL_strncat(char* dst, const char* src, int maxCopy, int dstSize)
{
  if (!dst || !src)
    return;
  const int srcLen = static_cast<int>(std::strlen(src));
  const int dstLen = static_cast<int>(std::strlen(dst));
  int n = srcLen < maxCopy ? srcLen : maxCopy;
  // Leaves a byte for the terminator: with dstSize 8, "abcde" plus "xyz" becomes "abcdexy".
  if (dstLen + n >= dstSize)
    n = dstSize - dstLen - 1;
  if (n > 0) {
    std::memcpy(dst + dstLen, src, static_cast<size_t>(n));
    dst[dstLen + n] = '\0';
  }
}
