// Asks an opened file every kind of debug-information question, a bounded
// number of times, touching every answer: for the fuzzers and the corpus of
// damaged files, where a read past a buffer shows up.
#pragma once

#include "core/Types.h"

#include <string>
#include <vector>

struct ELF_FILE;

namespace tarsus::test {

void WalkDebugInfo(ELF_FILE* file);

// The debug sections a damaged copy may replace, by name.
const std::vector<std::string>& DebugSectionNames();

// A copy of a little-endian ELF image whose section `name` holds its own
// bytes changed: cut to `cut` bytes (when not larger than its size), then
// `patch` written at `offset` (taken modulo the new size). The new bytes are
// appended to the image and the section header points at them. The image
// unchanged when there is no such section.
std::vector<U8> DamageSection(const std::vector<U8>& elf, const std::string& name, U32 cut, U32 offset,
                              const std::vector<U8>& patch);

}  // namespace tarsus::test
