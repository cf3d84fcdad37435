/*
 * Runs the cross binutils and gdb on an ELF file and turns their printed text into plain records.
 * The readers share one path: RunCrossTool or GdbBatch builds an argument list and runs it, the
 * output is split into lines, and lines without the expected shape are skipped rather than
 * reported. A tool that exits non-zero marks the running gtest case as failed, but parsing goes on
 * with what was printed, so callers can get short or empty results. No results are kept between
 * calls; each call starts its tool again.
 */
#include "tests/support/CrossTools.h"

#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace tarsus::test {

std::vector<std::string> TextLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

std::vector<std::string> TextFields(const std::string& text)
{
  std::vector<std::string> tokens;
  std::istringstream in(text);
  std::string t;
  while (in >> t)
    tokens.push_back(t);
  return tokens;
}

std::vector<std::string> TabFields(const std::string& line)
{
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // The last field is pushed before the loop returns, so n tabs give n + 1 fields: "a\t\tb"
    // becomes "a", "", "b", and an empty line becomes one empty field.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

namespace {

std::vector<std::string> Lines(const std::string& text)
{
  return TextLines(text);
}

std::vector<std::string> Tokens(const std::string& text)
{
  return TextFields(text);
}

uint64_t Hex(const std::string& s)
{
  return std::strtoull(s.c_str(), nullptr, 16);
}

// readelf prints small numbers in decimal and large ones with "0x".
uint64_t DecOrHex(const std::string& s)
{
  if (s.rfind("0x", 0) == 0)
    return std::strtoull(s.c_str() + 2, nullptr, 16);
  return std::strtoull(s.c_str(), nullptr, 10);
}

}  // namespace

std::string CrossTool(const std::string& tool)
{
  // gdb and the llvm tools go by names of their own; the rest take the target prefix, so "nm"
  // becomes "arm-none-eabi-nm".
  if (tool == "gdb")
    return "gdb-multiarch";
  if (tool.rfind("llvm-", 0) == 0)
    return tool;
  return "arm-none-eabi-" + tool;
}

std::string RunCrossTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::string& input)
{
  std::vector<std::string> argv{CrossTool(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolResult r = RunTool(argv, input);
  // EXPECT rather than ASSERT: the failure is recorded, and the output printed so far still goes
  // back to the caller.
  EXPECT_EQ(r.exitCode, 0) << argv[0] << " failed: " << r.err;
  return r.out;
}

std::vector<RefSection> ReadelfSections(const std::string& elf)
{
  std::vector<RefSection> sections;
  for (const std::string& line : Lines(RunCrossTool("readelf", {"-S", "-W", elf}))) {
    size_t open = line.find('[');
    size_t close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    // The number may be padded, as in "[ 5]"; atoi skips the blank. The column header has "[Nr]"
    // in the same place and is dropped by the next test.
    std::string number = line.substr(open + 1, close - open - 1);
    if (number.find("Nr") != std::string::npos)
      continue;
    std::vector<std::string> t = Tokens(line.substr(close + 1));
    if (t.size() < 8)
      continue;
    RefSection s;
    s.index = std::atoi(number.c_str());
    // The last three columns (link, info, alignment) are present in each row, while name and flags
    // may be missing, so these are read from the end. The size test above leaves at least five
    // fields for the rest.
    s.align = DecOrHex(t[t.size() - 1]);
    s.info = static_cast<uint32_t>(DecOrHex(t[t.size() - 2]));
    s.link = static_cast<uint32_t>(DecOrHex(t[t.size() - 3]));
    std::vector<std::string> left(t.begin(), t.end() - 3);
    // left: [name] type addr off size es [flags]; section 0 has neither name nor flags.
    size_t i = 0;
    // Seven fields mean name and flags, six a name without flags, and five neither. Section 0 is
    // the last case: type, address, offset, size and entry size, so its first field must be read
    // as the type.
    if (left.size() == 7 || left.size() == 6)
      s.name = left[i++];
    s.type = left[i++];
    s.addr = Hex(left[i++]);
    s.offset = Hex(left[i++]);
    s.size = Hex(left[i++]);
    s.entsize = Hex(left[i++]);
    if (i < left.size())
      s.flags = left[i];
    sections.push_back(s);
  }
  return sections;
}

std::vector<RefSegment> ReadelfSegments(const std::string& elf)
{
  std::vector<RefSegment> segments;
  bool inTable = false;
  for (const std::string& line : Lines(RunCrossTool("readelf", {"-l", "-W", elf}))) {
    std::vector<std::string> t = Tokens(line);
    if (t.empty()) {
      // The first blank line after the header row ends the table. Stopping there keeps the section
      // to segment mapping that readelf prints next from being parsed.
      if (inTable)
        break;
      continue;
    }
    if (t[0] == "Type") {
      inTable = true;
      continue;
    }
    // The "0x" in the second field tells a segment row from remarks between the rows, such as the
    // program interpreter's line.
    if (!inTable || t.size() < 8 || t[1].rfind("0x", 0) != 0)
      continue;
    RefSegment s;
    s.type = t[0];
    s.offset = Hex(t[1]);
    s.vaddr = Hex(t[2]);
    s.paddr = Hex(t[3]);
    s.filesz = Hex(t[4]);
    s.memsz = Hex(t[5]);
    // The flag column is printed with gaps, so "R E" arrives as two fields. All that stands
    // between the sixth field and the last is joined, giving "RE".
    for (size_t i = 6; i + 1 < t.size(); ++i)
      s.flags += t[i];
    s.align = Hex(t.back());
    segments.push_back(s);
  }
  return segments;
}

uint64_t ReadelfEntry(const std::string& elf)
{
  for (const std::string& line : Lines(RunCrossTool("readelf", {"-h", elf}))) {
    size_t pos = line.find("Entry point address:");
    // 20 is the length of "Entry point address:". Hex accepts the "0x" in front of the number, as
    // strtoull does in base 16.
    if (pos != std::string::npos)
      return Hex(Tokens(line.substr(pos + 20)).at(0));
  }
  ADD_FAILURE() << "no entry point in readelf -h of " << elf;
  return 0;
}

std::vector<RefSymbol> ReadelfSymbols(const std::string& elf)
{
  std::vector<RefSymbol> symbols;
  bool inSymtab = false;
  for (const std::string& line : Lines(RunCrossTool("readelf", {"-s", "-W", elf}))) {
    // This test must come before the general one below, which the .symtab heading would match too.
    // Other tables, such as .dynsym, switch reading off again, so their symbols do not mix in.
    if (line.find("Symbol table '.symtab'") != std::string::npos) {
      inSymtab = true;
      continue;
    }
    if (line.find("Symbol table") != std::string::npos) {
      inSymtab = false;
      continue;
    }
    std::vector<std::string> t = Tokens(line);
    // A symbol row begins with its number and a colon, as in "12:". The column header "Num:" has
    // the same shape and is excluded by name.
    if (!inSymtab || t.size() < 7 || t[0].back() != ':' || t[0] == "Num:")
      continue;
    RefSymbol s;
    s.index = std::atoi(t[0].c_str());
    s.value = Hex(t[1]);
    s.size = DecOrHex(t[2]);
    s.type = t[3];
    s.bind = t[4];
    s.vis = t[5];
    s.ndx = t[6];
    if (t.size() > 7) {
      // The name is the rest of the line from its eighth field (names may hold blanks).
      size_t pos = 0;
      // Each turn skips the blanks before a field and then the field, so pos ends on the blank
      // after the seventh one. The check for more than seven fields ensures that a name follows.
      for (int field = 0; field < 7; ++field) {
        pos = line.find_first_not_of(' ', pos);
        pos = line.find(' ', pos);
      }
      s.name = line.substr(line.find_first_not_of(' ', pos));
    }
    symbols.push_back(s);
  }
  return symbols;
}

std::vector<NmSymbol> Nm(const std::string& elf)
{
  std::vector<NmSymbol> symbols;
  for (const std::string& line : Lines(RunCrossTool("nm", {"-S", "-n", elf}))) {
    std::vector<std::string> t = Tokens(line);
    NmSymbol s;
    // With -S a sized symbol has four fields (address, size, kind, name) and one without a size
    // has three. hasSize keeps a missing size apart from a size of 0.
    if (t.size() == 4) {
      s.addr = Hex(t[0]);
      s.size = Hex(t[1]);
      s.hasSize = true;
      s.kind = t[2][0];
      s.name = t[3];
    } else if (t.size() == 3) {
      s.addr = Hex(t[0]);
      s.kind = t[1][0];
      s.name = t[2];
    } else {
      continue;  // undefined symbols have no address
    }
    symbols.push_back(s);
  }
  return symbols;
}

std::string NmAddressText(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name) {
      char text[16];
      // Bit 0 of a Thumb function's address marks the instruction set and is not part of the
      // location: 0x8000131 becomes "0x08000130". The text needs 11 bytes with its terminator.
      std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(s.addr) & ~1u);
      return text;
    }
  return {};
}

std::vector<double> TaggedNumbers(const std::string& text, const std::string& tag)
{
  for (const std::string& line : Lines(text)) {
    std::istringstream fields(line);
    std::string first;
    // The whole first word must equal the tag, so the tag "time" does not match "times 3".
    if (!(fields >> first) || first != tag)
      continue;
    std::vector<double> numbers;
    // Reading stops at the first word that is not a number: "time 3 4.5 ms 7" with the tag "time"
    // gives 3 and 4.5.
    for (double n = 0; fields >> n;)
      numbers.push_back(n);
    return numbers;
  }
  return {};
}

std::vector<std::vector<SourcePlace>> Addr2line(const std::string& elf,
                                               const std::vector<uint64_t>& addrs,
                                               bool inlines, bool demangle)
{
  std::ostringstream input;
  for (uint64_t a : addrs)
    input << "0x" << std::hex << a << "\n";
  // -a makes addr2line print each address before its answer. The loop below needs those lines to
  // tell where one address's places end and the next one's begin, since -i can give several places
  // for one address.
  std::vector<std::string> args{"-a", "-f", "-e", elf};
  if (inlines)
    args.insert(args.begin(), "-i");
  if (demangle)
    args.insert(args.begin(), "-C");
  std::vector<std::string> lines = Lines(RunCrossTool("addr2line", args, input.str()));

  std::vector<std::vector<SourcePlace>> result;
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].rfind("0x", 0) == 0) {
      result.emplace_back();
      ++i;
      continue;
    }
    // A place takes two lines, function then file and line. Text before the first address, or a
    // function without its second line, ends the parsing.
    if (result.empty() || i + 1 >= lines.size())
      break;
    SourcePlace p;
    p.function = lines[i];
    std::string where = lines[i + 1];
    size_t disc = where.find(" (discriminator");
    if (disc != std::string::npos)
      where.resize(disc);
    size_t colon = where.rfind(':');
    p.file = where.substr(0, colon);
    if (colon != std::string::npos)
      p.line = static_cast<unsigned>(std::strtoul(where.c_str() + colon + 1, nullptr, 10));
    result.back().push_back(p);
    i += 2;
  }
  return result;
}

std::vector<DecodedLine> ObjdumpDecodedLines(const std::string& elf)
{
  // "main.c        42        0xbc       1       x"; "-" as the line ends a sequence.
  static const Regex row(R"re(^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+)(\s+\d+)?(\s+x)?\s*$)re");
  std::vector<DecodedLine> rows;
  for (const std::string& line : Lines(RunCrossTool("objdump", {"--dwarf=decodedline", elf}))) {
    RegexMatch m;
    if (!row.Match(line, &m))
      continue;
    DecodedLine r;
    r.file = m[1];
    r.end = m[2].str() == "-";
    // The end test comes first because stoul throws on "-".
    r.line = r.end ? 0 : static_cast<unsigned>(std::stoul(m[2]));
    r.address = Hex(m[3].str().substr(2));
    r.statement = m[5].matched;
    rows.push_back(r);
  }
  return rows;
}

std::vector<RefInstruction> ObjdumpDisassembly(const std::string& elf,
                                               const std::vector<std::string>& sections)
{
  // -w keeps long rows on one line, which the parser below relies on.
  std::vector<std::string> args{"-d", "-w"};
  for (const std::string& s : sections)
    args.push_back("--section=" + s);
  args.push_back(elf);
  std::vector<RefInstruction> result;
  for (const std::string& line : Lines(RunCrossTool("objdump", args))) {
    // "  8000130:\tf7ff fffe \tbl\t8000200 <main>\t@ comment"
    size_t colon = line.find(":\t");
    // Section and symbol headings have no colon followed by a tab; a colon with only blanks before
    // it has no address to read.
    if (colon == std::string::npos || line.find_first_not_of(' ') == colon)
      continue;
    std::string addr = line.substr(0, colon);
    if (addr.find_first_not_of(" 0123456789abcdef") != std::string::npos)
      continue;
    size_t encEnd = line.find('\t', colon + 2);
    if (encEnd == std::string::npos)
      continue;
    RefInstruction insn;
    insn.addr = Hex(addr);
    std::string encoding = line.substr(colon + 2, encEnd - colon - 2);
    while (!encoding.empty() && encoding.back() == ' ')
      encoding.pop_back();
    insn.encoding = encoding;
    // Counts the hex digits, two to a byte: "f7ff fffe" has eight, so the length is 4.
    for (char c : encoding)
      insn.length += c != ' ';
    insn.length /= 2;
    std::string rest = line.substr(encEnd + 1);
    // "@" starts a comment in ARM assembler syntax. The comment is copied before the text is cut
    // there, and the mnemonic and operands are split from what remains.
    size_t at = rest.find('@');
    if (at != std::string::npos) {
      size_t text = rest.find_first_not_of(" \t", at + 1);
      if (text != std::string::npos)
        insn.comment = rest.substr(text);
      rest.resize(at);
    }
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
      rest.pop_back();
    size_t tab = rest.find('\t');
    insn.mnemonic = rest.substr(0, tab);
    if (tab != std::string::npos)
      insn.operands = rest.substr(tab + 1);
    // Literal pools and other data inside code are shown as directives such as ".word", which
    // begin with a dot.
    insn.data = !insn.mnemonic.empty() && insn.mnemonic[0] == '.';
    result.push_back(insn);
  }
  return result;
}

std::string GdbBatch(const std::string& elf, const std::vector<std::string>& commands)
{
  // -nx keeps the user's gdb start-up files out of the result. The pagination and width settings
  // run before the caller's commands, so that long output is neither paused nor wrapped.
  std::vector<std::string> argv{CrossTool("gdb"), "-batch", "-nx", "-ex", "set pagination off",
                                "-ex", "set width 0"};
  for (const std::string& c : commands) {
    argv.push_back("-ex");
    argv.push_back(c);
  }
  argv.push_back(elf);
  ToolResult r = RunTool(argv);
  EXPECT_EQ(r.exitCode, 0) << "gdb failed: " << r.err;
  return r.out;
}

std::vector<std::vector<uint8_t>> GdbBytes(const std::string& elf,
                                           const std::vector<std::pair<std::string, int>>& requests)
{
  std::vector<std::string> commands;
  for (const auto& r : requests)
    commands.push_back("x/" + std::to_string(r.second) + "xb " + r.first);
  // gdb prints at most eight bytes a line, each line after "address <symbol>:".
  std::vector<uint8_t> all;
  for (const std::string& line : Lines(GdbBatch(elf, commands))) {
    const size_t colon = line.find(':');
    // The part before the colon is dropped because the row's address also starts with "0x" and
    // would otherwise be taken for a byte.
    if (line.rfind("0x", 0) != 0 || colon == std::string::npos)
      continue;
    for (const std::string& t : Tokens(line.substr(colon + 1)))
      if (t.rfind("0x", 0) == 0)
        all.push_back(static_cast<uint8_t>(Hex(t.substr(2))));
  }
  std::vector<std::vector<uint8_t>> result;
  size_t pos = 0;
  for (const auto& r : requests) {
    // The bytes come as one run and are dealt out by the requested counts. Requests for 10 and 4
    // bytes print rows of 8, 2 and 4, cut into 0 to 10 and 10 to 14. The lists line up with their
    // requests when each earlier request was answered in full; once the bytes run out, the
    // remaining lists are shorter or empty.
    const size_t n = std::min(all.size() - pos, size_t(r.second));
    result.emplace_back(all.begin() + long(pos), all.begin() + long(pos + n));
    pos += n;
  }
  return result;
}

std::vector<std::string> DwarfBaseTypeNames(const std::string& elf)
{
  // The set drops names repeated across units and returns the rest sorted.
  std::set<std::string> names;
  bool inBaseType = false;
  for (const std::string& line : Lines(RunCrossTool("readelf", {"--debug-dump=info", "-W", elf}))) {
    if (line.find("Abbrev Number") != std::string::npos) {
      // Each entry's heading sets this anew, so a name counts only while the latest entry is a
      // base type.
      inBaseType = line.find("(DW_TAG_base_type)") != std::string::npos;
      continue;
    }
    if (!inBaseType || line.find("DW_AT_name") == std::string::npos)
      continue;
    // "DW_AT_name : (strp) (offset: 0x5c5): short int", "DW_AT_name : (string) int"
    // or "DW_AT_name : int"
    size_t start = line.find(':') + 1;
    // In the strp form the name follows "):", so this jump passes both brackets at once. The other
    // forms have no "):", and the test after it skips a lone "(string)".
    const size_t offset = line.find("):", start);
    if (offset != std::string::npos)
      start = offset + 2;
    start = line.find_first_not_of(' ', start);
    if (start != std::string::npos && line[start] == '(')
      start = line.find_first_not_of(' ', line.find(')', start) + 1);
    if (start != std::string::npos)
      names.insert(line.substr(start));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

std::vector<uint32_t> GdbBreakLocations(const std::string& elf, const std::string& place)
{
  const std::string out = GdbBatch(elf, {"break " + place, "info breakpoints"});
  std::vector<uint32_t> addresses;
  // The table from "info breakpoints" prints "0x08000130 in main at ...", with a row for each
  // location. The reply to "break" has an address too, but no " in " after it, so it is not
  // counted twice.
  const Regex located(R"((0x[0-9a-f]+) in )");
  for (const std::string& line : TextLines(out)) {
    RegexMatch m;
    if (located.Search(line, &m))
      addresses.push_back(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

}  // namespace tarsus::test
