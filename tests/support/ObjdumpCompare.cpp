/*
 * Brings one disassembly line from objdump and one from the plug-in to a shared spelling, so that
 * they can be compared as plain strings. Each side first gets the rewrites peculiar to it, in
 * CanonicalObjdump or CanonicalPlugin, and both then end in Finish, which applies the rewrites
 * common to the two. A rewrite that takes effect is counted under its rule's name in the map
 * behind TextRuleUses, and a name outside the table fails the running test. The counts add up over
 * the whole process until a caller clears them.
 */
#include "tests/support/ObjdumpCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tarsus::test {

const std::vector<TextRule>& DisassemblyTextRules()
{
  static const std::vector<TextRule> rules = {
    {"case", "the plug-in writes mnemonics and registers in upper case, objdump in lower case"},
    {"width suffixes", "objdump marks encodings .n/.w where the plug-in lets the assembler choose"},
    {"number forms", "objdump writes decimal immediates, the plug-in hexadecimal"},
    {"register names", "objdump names r9-r12 sb, sl, fp, ip"},
    {"register ranges", "objdump writes {d8-d15}, the plug-in lists every register"},
    {"zero offsets", "objdump writes [rN, #0], the plug-in [rN]"},
    {"branch targets", "objdump writes the target with its symbol, the plug-in the address"},
    {"literal loads", "the plug-in writes LDR Rt, =value (and VLDR) so that an export reassembles; "
                      "objdump the PC-relative form"},
    {"adr", "objdump writes ADR as ADD/ADDW/SUBW rd, pc, #imm; the plug-in ADR rd, address"},
    {"push and pop", "objdump writes 32-bit PUSH/POP as stmdb/ldmia sp!"},
    {"stm/ldm", "stmia and ldmia are stm and ldm"},
    {"neg", "objdump writes rsb(s) rd, rn, #0 as neg(s)"},
    {"shifts", "objdump writes the shifts as mov.w rd, rm, lsl #n, the plug-in as lsl.w rd, rm, #n"},
    {"conditions hs/lo", "the plug-in names carry set and carry clear hs and lo, objdump cs and cc"},
    {"special registers", "objdump names APSR fields CPSR_f/_s/_fs and APSR CPSR"},
    {"floating immediates", "objdump writes VMOV immediates as their 8-bit encoding"},
    {"bxns/blxns in IT", "objdump leaves the IT condition off BXNS and BLXNS"},
    {"bkpt", "objdump writes the breakpoint number without #"},
    {"svc", "objdump writes the SVC number without #"},
    {"rrx", "objdump writes RRX as mov(s).w rd, rm, rrx; the plug-in rrx(s) rd, rm"},
    {"two-operand muls", "objdump writes the 16-bit MULS as muls rd, rm; the plug-in as the "
                         "architecture spells it, MULS Rd, Rm, Rd"},
  };
  return rules;
}

std::map<std::string, int>& TextRuleUses()
{
  static std::map<std::string, int> uses;
  return uses;
}

namespace {

// Counts a rule that changed a text; only rules of the table may.
void Fired(const std::string& rule)
{
  const std::vector<TextRule>& rules = DisassemblyTextRules();
  bool known = std::any_of(rules.begin(), rules.end(), [&](const TextRule& r) { return rule == r.name; });
  // A non-fatal check, so a misspelt rule name fails the test but is still counted and the
  // comparison goes on.
  EXPECT_TRUE(known) << rule;
  ++TextRuleUses()[rule];
}

// Applies `change` to `text` and counts `rule` when it changed anything.
template <typename F>
void Apply(const char* rule, std::string& text, F change)
{
  // The copy is what decides the count: a change that runs but leaves the text as it was does not
  // count as a use.
  std::string before = text;
  change(text);
  if (text != before)
    Fired(rule);
}

std::string Lower(std::string s)
{
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces whole words only, an underscore counting as part of a word: "ip" changes in "[ip,#4]"
// but not in "ipsr". `from` must not be empty, as the scan advances by its length.
std::string ReplaceWord(const std::string& s, const std::string& from, const std::string& to)
{
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, from.size(), from) == 0 && (i == 0 || !IsWordChar(s[i - 1])) &&
        (i + from.size() >= s.size() || !IsWordChar(s[i + from.size()]))) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string NoBlanks(const std::string& s)
{
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t')
      out += c;
  return out;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool EndsWith(const std::string& s, const std::string& p)
{
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Takes off only a final .n or .w, so type suffixes such as .f32 stay.
std::string StripWidth(std::string m)
{
  if (EndsWith(m, ".n") || EndsWith(m, ".w"))
    m.resize(m.size() - 2);
  return m;
}

// Numbers after '#' in decimal; bare 0x numbers as plain lower-case hex.
std::string CanonNumbers(const std::string& s)
{
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool hash = s[i] == '#';
    size_t j = hash ? i + 1 : i;
    // A minus sign belongs to the number only after '#'; elsewhere it is copied, as in a register
    // range.
    bool neg = j < s.size() && s[j] == '-' && hash;
    if (neg)
      ++j;
    // Without '#', a number needs the 0x prefix and no word character before it, which leaves the
    // digits of r10 or d8 alone. So "r0,#0x1f" becomes "r0,#31", and a bare 0x0050 becomes 0x50.
    bool atNumber = j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) &&
                    (hash || ((i == 0 || !IsWordChar(s[i - 1])) && StartsWith(s.substr(j), "0x")));
    if (!atNumber) {
      out += s[i++];
      continue;
    }
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str() + j, &end, 0);
    size_t k = static_cast<size_t>(end - s.c_str());
    // The integer parse stopped at the point or exponent, so the number is read again as a double.
    // %g drops trailing zeros: "#1.0" and "#1.000000e+00" both give "#1".
    if (k < s.size() && (s[k] == '.' || s[k] == 'e')) {   // a floating-point number
      double d = std::strtod(s.c_str() + j, &end);
      char buf[32];
      std::snprintf(buf, sizeof(buf), "#%s%g", neg ? "-" : "", d);
      out += buf;
      i = static_cast<size_t>(end - s.c_str());
      continue;
    }
    char buf[32];
    if (hash)
      std::snprintf(buf, sizeof(buf), "#%s%llu", neg ? "-" : "", v);
    else
      std::snprintf(buf, sizeof(buf), "0x%llx", v);
    out += buf;
    i = k;
  }
  return out;
}

// {d8-d11} -> {d8,d9,d10,d11}
std::string ExpandRanges(const std::string& s)
{
  // Only the first brace list is expanded; text without one comes back unchanged.
  size_t open = s.find('{');
  size_t close = s.find('}');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return s;
  std::string list = s.substr(open + 1, close - open - 1);
  std::string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t dash = item.find('-');
    // A range takes its letter from the first register and its bounds from the digits after each
    // letter. For "d8-d11" the dash is at 2, so the upper bound is read from index 4, giving 8 to
    // 11. Other items, such as lr, are copied.
    if (dash != std::string::npos && dash > 0 && std::isalpha(static_cast<unsigned char>(item[0]))) {
      char kind = item[0];
      int from = std::atoi(item.c_str() + 1);
      int to = std::atoi(item.c_str() + dash + 2);
      for (int r = from; r <= to; ++r)
        out += (out.empty() ? "" : ",") + std::string(1, kind) + std::to_string(r);
    } else {
      out += (out.empty() ? "" : ",") + item;
    }
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return s.substr(0, open + 1) + out + s.substr(close);
}

std::string RegisterNames(std::string s)
{
  s = ReplaceWord(s, "sb", "r9");
  s = ReplaceWord(s, "sl", "r10");
  s = ReplaceWord(s, "fp", "r11");
  s = ReplaceWord(s, "ip", "r12");
  return s;
}

// Condition suffix of a conditional mnemonic in one spelling.
std::string CanonCondition(std::string m)
{
  // The condition sits before the first dot, so "vaddcs.f32" becomes "vaddhs.f32". The test looks
  // at letters only: bics turns into bihs too, which does no harm to the comparison because both
  // sides go through here.
  size_t dot = m.find('.');
  std::string base = m.substr(0, dot);
  std::string rest = dot == std::string::npos ? "" : m.substr(dot);
  if (EndsWith(base, "cs"))
    base.replace(base.size() - 2, 2, "hs");
  else if (EndsWith(base, "cc"))
    base.replace(base.size() - 2, 2, "lo");
  return base + rest;
}

std::string Hex(uint64_t v)
{
  char buf[24];
  std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Rules that read both sides alike.
std::string Finish(std::string m, std::string ops)
{
  Apply("width suffixes", m, [](std::string& t) { t = StripWidth(t); });
  Apply("conditions hs/lo", m, [](std::string& t) { t = CanonCondition(t); });
  // IT carries its condition as the operand, not as a suffix, so it is respelled there. The letter
  // test accepts it, itt, ite and so on up to five characters.
  if (StartsWith(m, "it") && m.size() <= 5 && m.find_first_not_of("ite") == std::string::npos)
    Apply("conditions hs/lo", ops, [](std::string& t) { t = t == "cs" ? "hs" : t == "cc" ? "lo" : t; });
  Apply("number forms", ops, [](std::string& t) { t = CanonNumbers(t); });
  // Has to follow the number rule, which turns "#0x0" into "#0": "[r1,#0x0]" becomes "[r1,#0]" and
  // then "[r1]". An offset of #-0 keeps its sign and is not removed.
  Apply("zero offsets", ops, [](std::string& t) {
    size_t zero = t.find(",#0]");
    if (zero != std::string::npos)
      t.erase(zero, 3);
  });
  Apply("register ranges", ops, [](std::string& t) { t = ExpandRanges(t); });
  // The blank is added even when there are no operands, on both sides alike.
  return m + " " + ops;
}

}  // namespace

uint64_t ObjdumpLiteralAddress(const RefInstruction& insn)
{
  // Looks for the blank after the comma, so it needs the operands as objdump wrote them, not the
  // stripped copy that CanonicalObjdump works on.
  if (insn.operands.find("[pc, #") == std::string::npos)
    return 0;
  size_t digits = insn.comment.find_first_not_of("( ");
  if (digits == std::string::npos || !std::isxdigit(static_cast<unsigned char>(insn.comment[digits])))
    return 0;
  // The address has no 0x prefix, hence the fixed base; parsing stops at the blank before the
  // symbol, so "(b0 <f+0x20>)" gives 0xb0.
  return std::strtoull(insn.comment.c_str() + digits, nullptr, 16);
}

std::string CanonicalObjdump(const RefInstruction& insn)
{
  std::string m = Lower(insn.mnemonic);
  std::string ops = NoBlanks(Lower(insn.operands));
  std::string comment = Lower(insn.comment);

  Apply("register names", ops, [](std::string& t) { t = RegisterNames(t); });
  Apply("branch targets", ops, [](std::string& t) {   // "50<default_handler>" -> 0x50
    size_t lt = t.find('<');
    if (lt == std::string::npos || t.back() != '>')
      return;
    // Only the last operand is the target; what precedes it is kept, so "r0,50<f>" becomes
    // "r0,0x50".
    size_t start = t.rfind(',', lt);
    start = start == std::string::npos ? 0 : start + 1;
    t = t.substr(0, start) + Hex(std::strtoull(t.substr(start, lt - start).c_str(), nullptr, 16));
  });
  Apply("literal loads", ops, [&](std::string& t) {   // the comment holds the literal's address
    size_t pc = t.find("[pc,#");
    uint64_t lit = ObjdumpLiteralAddress(insn);
    // Both sides replace the operand with the same [lit:address] token: "r0,[pc,#12]" with address
    // b0 becomes "r0,[lit:0xb0]".
    if (pc != std::string::npos && lit != 0)
      t = t.substr(0, pc) + "[lit:" + Hex(lit) + "]" + t.substr(t.find(']', pc) + 1);
  });
  if ((m == "add" || m == "addw" || m == "subw" || m == "add.w" || m == "sub.w") &&
      ops.find(",pc,#") != std::string::npos) {
    // Counted directly rather than through Apply, which watches a single string, while this rule
    // changes mnemonic and operands together.
    Fired("adr");
    uint64_t imm = std::strtoull(ops.c_str() + ops.find('#') + 1, nullptr, 0);
    // PC reads as the instruction's address plus 4, rounded down to a multiple of 4. At 0x102 with
    // #8 the base is 0x104 and the result 0x10c.
    uint64_t base = (insn.addr + 4) & ~uint64_t(3);
    ops = ops.substr(0, ops.find(',')) + "," + Hex(StartsWith(m, "sub") ? base - imm : base + imm);
    m = "adr";
  }
  if (m == "msr" || m == "mrs") {
    Apply("special registers", ops, [](std::string& t) {
      t = ReplaceWord(t, "cpsr_fs", "apsr_nzcvqg");
      t = ReplaceWord(t, "cpsr_f", "apsr_nzcvq");
      t = ReplaceWord(t, "cpsr_s", "apsr_g");
      t = ReplaceWord(t, "cpsr", "apsr");
    });
  }
  if (StartsWith(m, "vmov") && ops.find('#') != std::string::npos && !comment.empty()) {
    Fired("floating immediates");   // the comment ends with the value
    // With no blank in the comment, rfind gives npos and adding 1 wraps to 0, so the whole comment
    // is taken. A value of 1.0 ends up as #1 after Finish.
    ops = ops.substr(0, ops.find('#')) + "#" + comment.substr(comment.rfind(' ') + 1);
  }
  // Must run before the stm/ldm rule, which would shorten ldmia to ldm and hide the pop. Dropping
  // the four characters "sp!," leaves just the register list.
  if (StartsWith(StripWidth(m), "stmdb") && StartsWith(ops, "sp!,")) {
    Fired("push and pop");
    m = "push";
    ops = ops.substr(4);
  } else if (StartsWith(StripWidth(m), "ldmia") && StartsWith(ops, "sp!,")) {
    Fired("push and pop");
    m = "pop";
    ops = ops.substr(4);
  }
  Apply("stm/ldm", m, [](std::string& t) {
    if (StartsWith(t, "stmia") || StartsWith(t, "ldmia"))
      t.erase(3, 2);
  });
  if (StartsWith(m, "neg")) {
    Fired("neg");
    // Keeps whatever follows "neg", so "negs r0,r1" becomes "rsbs r0,r1,#0".
    m = "rsb" + m.substr(3);
    ops += ",#0";
  }
  for (const char* shift : {"lsl", "lsr", "asr", "ror"}) {   // mov rd, rm, lsl #n
    std::string tail = std::string(",") + shift + "#";
    size_t pos = ops.find(tail);
    // Blanks are already gone, so the shift reads ",lsl#2". "mov.w r0,r1,lsl#2" becomes "lsl.w
    // r0,r1,#2", and movs keeps its s.
    if (StartsWith(m, "mov") && pos != std::string::npos && std::count(ops.begin(), ops.end(), ',') == 2) {
      Fired("shifts");
      m = shift + m.substr(3);
      ops = ops.substr(0, pos) + ",#" + ops.substr(pos + tail.size());
      break;
    }
  }
  if (StartsWith(m, "mov") && EndsWith(ops, ",rrx") && std::count(ops.begin(), ops.end(), ',') == 2) {
    Fired("rrx");
    m = "rrx" + m.substr(3);
    ops.resize(ops.size() - 4);
  }
  if (StartsWith(m, "muls") && std::count(ops.begin(), ops.end(), ',') == 1) {
    Fired("two-operand muls");
    // The destination is repeated as the third operand: "muls r0,r1" becomes "muls r0,r1,r0".
    ops += "," + ops.substr(0, ops.find(','));
  }
  if (m == "bkpt" && !StartsWith(ops, "#")) {
    Fired("bkpt");
    // Written in decimal, the form CanonNumbers gives to numbers after '#': 0x00ab becomes #171.
    ops = "#" + std::to_string(std::strtoull(ops.c_str(), nullptr, 0));
  }
  if (m == "svc" && !StartsWith(ops, "#")) {
    Fired("svc");
    ops = "#" + std::to_string(std::strtoull(ops.c_str(), nullptr, 0));
  }
  return Finish(m, ops);
}

std::string CanonicalPlugin(const std::string& text)
{
  std::string m, ops, comment;
  std::string lower = text;
  Apply("case", lower, [](std::string& t) { t = Lower(t); });
  size_t tab = lower.find('\t');
  // Text without a tab is all mnemonic and has no operands.
  m = lower.substr(0, tab);
  ops = tab == std::string::npos ? "" : lower.substr(tab + 1);
  // The comment is split off before blanks are removed, because the separator itself contains
  // them.
  size_t semi = ops.find(" ; ");
  if (semi != std::string::npos) {
    comment = ops.substr(semi + 3);
    ops.resize(semi);
  }
  ops = NoBlanks(ops);
  if (StartsWith(comment, "[0x")) {
    Apply("literal loads", ops, [&](std::string& t) {   // "=value ; [address]"
      uint64_t lit = std::strtoull(comment.c_str() + 1, nullptr, 16);
      size_t eq = t.find('=');
      size_t pc = t.find("[pc,#");
      // The loaded value is dropped and only its address compared: "r0,=0x1234 ; [0xb0]" becomes
      // "r0,[lit:0xb0]".
      if (eq != std::string::npos)
        t = t.substr(0, eq) + "[lit:" + Hex(lit) + "]";
      else if (pc != std::string::npos)
        t = t.substr(0, pc) + "[lit:" + Hex(lit) + "]" + t.substr(t.find(']', pc) + 1);
    });
  }
  for (const char* bare : {"blxns", "bxns"}) {
    if (StartsWith(m, bare) && m != bare) {
      Fired("bxns/blxns in IT");
      m = bare;
    }
  }
  // Finish would strip this .w as well; doing it here counts it under "push and pop" instead of
  // "width suffixes".
  Apply("push and pop", m, [](std::string& t) {
    if (t == "push.w" || t == "pop.w")
      t = t.substr(0, t.size() - 2);
  });
  return Finish(m, ops);
}

}  // namespace tarsus::test
