// Puts the plug-in's disassembly text and objdump's into one canonical form,
// so that they compare equal where they say the same thing in different
// words. Every rule is a deliberate difference with its reason.
#pragma once

#include "tests/support/CrossTools.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test {

struct TextRule {
  const char* name;
  const char* reason;
};
// The deliberate differences between the plug-in's text and objdump's.
const std::vector<TextRule>& DisassemblyTextRules();

// The address objdump names for a PC-relative literal ("(b0 <f+0x20>)" or
// "a5c <f+0x20>" after the "@"), or 0 when the line has none.
uint64_t ObjdumpLiteralAddress(const RefInstruction& insn);

// Canonical text of objdump's line and of the plug-in's "MNEMONIC\toperands".
std::string CanonicalObjdump(const RefInstruction& insn);
std::string CanonicalPlugin(const std::string& text);

// How often each rule changed a text, for checking that the table holds no
// rule that is never needed.
std::map<std::string, int>& TextRuleUses();

}  // namespace tarsus::test
