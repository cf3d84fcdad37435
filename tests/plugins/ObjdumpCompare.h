// Puts the plug-in's disassembly text and objdump's into one canonical form,
// so that they compare equal where they say the same thing in different
// words. Every rule is a deliberate difference with its reason.
#pragma once

#include "tests/support/CrossTools.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarsus::test {

struct TextRule {
  const char* name;
  const char* reason;
};
// The deliberate differences between the plug-in's text and objdump's.
const std::vector<TextRule>& DisassemblyTextRules();

// Canonical text of objdump's line and of the plug-in's "MNEMONIC\toperands".
std::string CanonicalObjdump(const RefInstruction& insn);
std::string CanonicalPlugin(uint64_t addr, const std::string& text);

}  // namespace tarsus::test
