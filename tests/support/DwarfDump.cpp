/*
 * Reads a program's DWARF debug information from the text dumps of readelf and llvm-dwarfdump into
 * records that tests can look up by offset. Each Uncached function runs the tool once and walks
 * its lines with a little state, such as the current entry, list or table, to which the following
 * lines belong. The public functions of the same names without that prefix go through Cached,
 * which keeps results for the life of the process. Macro definitions are read afresh on each call.
 * RefDie holds attribute values as printed text, and its accessors convert them on demand.
 */
#include "tests/support/DwarfDump.h"

#include "tests/support/CrossTools.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace tarsus::test {

namespace {


std::string Trim(const std::string& s)
{
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  // A string of blanks alone has no first character to keep and gives an empty string.
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

uint64_t ParseNumber(const std::string& text)
{
  // References are printed in angle brackets, so "<0x4db>" is read from the "0". Base 0 lets the
  // prefix choose between hex and decimal, and text after the number is ignored.
  size_t i = 0;
  while (i < text.size() && (text[i] == '<' || text[i] == ' '))
    ++i;
  return std::strtoull(text.c_str() + i, nullptr, 0);
}

bool IsHex(const std::string& s)
{
  // Lower case only, as the dumps print their numbers; this turns away most heading words and
  // markers such as "<End".
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}


// Each dump is read once per program and file version: many tests compare
// against the same programs, and reading them dominated those tests.
template <class T, T (*Read)(const std::string&)>
T Cached(const std::string& elf)
{
  // Read is a template argument, so each reader has its own mutex and map, and results of
  // different dumps cannot meet under one key.
  static std::mutex mutex;
  static std::map<std::string, T> cache;
  // With the error code a missing file does not throw here; Read still runs, and the tool's own
  // failure is what the test reports.
  std::error_code error;
  const auto size = std::filesystem::file_size(elf, error);
  const auto time = std::filesystem::last_write_time(elf, error).time_since_epoch().count();
  // Size and write time are part of the key, so a program rebuilt at the same path is read again.
  // The entries of its earlier builds stay in the map.
  const std::string key = elf + '\n' + std::to_string(size) + '\n' + std::to_string(time);
  {
    // The lock is released before Read, so a slow dump does not hold up threads whose result is
    // ready. Two threads may then read the same file at once; emplace keeps the first result, and
    // each returns its own.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end())
      return it->second;
  }
  T value = Read(elf);
  std::lock_guard<std::mutex> lock(mutex);
  cache.emplace(key, value);
  return value;
}

}  // namespace

std::vector<RefDie> UncachedReadelfDies(const std::string& elf);
std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> UncachedReadelfRangeLists(const std::string& elf);
std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> UncachedDieRangeLists(const std::string& elf);
std::vector<RefFde> UncachedReadelfFrames(const std::string& elf);
std::map<uint64_t, RefLineTable> UncachedReadelfLineTables(const std::string& elf);

bool RefDie::Flag(const std::string& attr) const
{
  auto it = attrs.find(attr);
  return it != attrs.end() && ParseNumber(it->second) != 0;
}

uint64_t RefDie::Number(const std::string& attr) const
{
  auto it = attrs.find(attr);
  // An absent attribute and one with the value 0 both give 0; attrs tells them apart. For a
  // reference the number is the target's offset, the key that DiesByOffset uses.
  return it == attrs.end() ? 0 : ParseNumber(it->second);
}

std::string RefDie::Text(const std::string& attr) const
{
  auto it = attrs.find(attr);
  if (it == attrs.end())
    return "";
  const std::string& v = it->second;
  // Strings stored elsewhere are printed with their place first: "(offset: 0x2ac4): main" gives
  // "main". A value with such a start but no "): " is returned whole.
  if (v.rfind("(indirect", 0) == 0 || v.rfind("(indexed", 0) == 0 || v.rfind("(offset", 0) == 0) {
    const size_t end = v.find("): ");
    return end == std::string::npos ? v : v.substr(end + 3);
  }
  return v;
}

std::vector<RefDie> UncachedReadelfDies(const std::string& elf)
{
  std::vector<RefDie> dies;
  std::vector<int> open;  // positions of the open ancestors by depth
  bool types = false;
  int unit = 0;
  for (const std::string& line : TextLines(RunCrossTool("readelf", {"--debug-dump=info", "-W", elf}))) {
    if (line.find("Contents of the .debug_types section") != std::string::npos)
      types = true;
    else if (line.find("Contents of the .debug_info section") != std::string::npos)
      types = false;
    // " <1><4db>: Abbrev Number: 14 (DW_TAG_base_type)"
    if (line.size() > 2 && line[0] == ' ' && line[1] == '<') {
      const size_t close = line.find('>');
      const size_t open2 = line.find('<', close);
      const size_t close2 = line.find('>', open2);
      if (close == std::string::npos || open2 == std::string::npos || close2 == std::string::npos)
        continue;
      const int depth = std::atoi(line.c_str() + 2);
      const uint64_t offset = std::strtoull(line.c_str() + open2 + 1, nullptr, 16);
      const size_t tagStart = line.find("(DW_TAG_");
      // A null entry only closes a list of children. It needs no handling, as the next heading
      // states its own depth.
      if (tagStart == std::string::npos)
        continue;  // a null entry
      RefDie d;
      d.offset = offset;
      d.depth = depth;
      d.tag = line.substr(tagStart + 1, line.find(')', tagStart) - tagStart - 1);
      d.typeUnit = types;
      // Cutting the stack to the new depth drops the previous sibling and all below it, leaving
      // the parent on top. For depths 0, 1, 2, 1 the stack holds three entries before the last one
      // and is cut to one, so the fourth entry's parent is the unit.
      open.resize(static_cast<size_t>(depth));
      d.parent = depth > 0 && !open.empty() ? open.back() : -1;
      // A depth of 0 starts a unit. The index is set before it is stored, so a unit's own entry
      // refers to itself.
      if (depth == 0)
        unit = static_cast<int>(dies.size());
      d.unit = unit;
      open.push_back(static_cast<int>(dies.size()));
      dies.push_back(d);
      continue;
    }
    // "    <4dc>   DW_AT_byte_size   : 1"
    const size_t at = line.find("DW_AT_");
    // The offset in brackets must stand before the attribute's name. Without any bracket find
    // gives npos, which is greater than at, so such lines are skipped too.
    if (at == std::string::npos || dies.empty() || line.find('<') > at)
      continue;
    const size_t colon = line.find(':', at);
    if (colon == std::string::npos)
      continue;
    // "(data1) 8", "(strp) (offset: 0x2ac4): main": the form comes first.
    const std::string name = Trim(line.substr(at, colon - at));
    std::string value = Trim(line.substr(colon + 1));
    if (!value.empty() && value[0] == '(') {
      const size_t close = value.find(')');
      const std::string form = value.substr(1, close - 1);
      // A form is a single word. From "(strp) (offset: 0x2ac4): main" it takes "strp" and leaves
      // "(offset: 0x2ac4): main" for Text to strip. A bracket that holds blanks, such as
      // "(indirect string, offset: 0x1f)", is not a form and stays in the value.
      if (close != std::string::npos && form.find(' ') == std::string::npos) {
        dies.back().forms[name] = form;
        value = Trim(value.substr(close + 1));
      }
    }
    dies.back().attrs[name] = value;
  }
  return dies;
}

std::map<uint64_t, int> DiesByOffset(const std::vector<RefDie>& dies)
{
  std::map<uint64_t, int> byOffset;
  // Entries from .debug_types are left out: their offsets count from the start of their own
  // section and could equal those of .debug_info.
  for (size_t i = 0; i < dies.size(); ++i)
    if (!dies[i].typeUnit)
      byOffset[dies[i].offset] = static_cast<int>(i);
  return byOffset;
}

std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> UncachedReadelfRangeLists(const std::string& elf)
{
  std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> lists;
  bool rnglists = false;
  uint64_t current = 0;
  for (const std::string& line : TextLines(RunCrossTool("readelf", {"--debug-dump=Ranges", "-W", elf}))) {
    if (line.find(".debug_rnglists") != std::string::npos)
      rnglists = true;
    else if (line.find(".debug_ranges") != std::string::npos)
      rnglists = false;
    const std::vector<std::string> t = TextFields(line);
    if (rnglists && t.size() >= 2 && t[0] == "Offset:") {
      current = std::strtoull(t[1].c_str(), nullptr, 16);
      // Creates the list even when no range follows, so an empty list can be told from an unknown
      // offset.
      lists[current];
      continue;
    }
    // A range row has three hex fields. The end marker fails here, as its second field is "<End".
    if (t.size() < 3 || !IsHex(t[0]) || !IsHex(t[1]) || !IsHex(t[2]))
      continue;
    // A base address row only sets the start for later entries and covers no code itself.
    if (t.size() > 3 && t[3] == "(base")
      continue;
    // In .debug_ranges the first column repeats the list's offset on each row. In .debug_rnglists
    // it belongs to the single entry, so the offset from the heading is used instead.
    const uint64_t list = rnglists ? current : std::strtoull(t[0].c_str(), nullptr, 16);
    lists[list].emplace_back(std::strtoull(t[1].c_str(), nullptr, 16), std::strtoull(t[2].c_str(), nullptr, 16));
  }
  return lists;
}

std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> UncachedDieRangeLists(const std::string& elf)
{
  std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> ranges;
  uint64_t die = 0;
  bool inRanges = false;
  for (const std::string& line : TextLines(RunCrossTool("llvm-dwarfdump", {"--debug-info", elf}))) {
    // "0x00000f3a:   DW_TAG_lexical_block"
    if (line.rfind("0x", 0) == 0 && line.find(": ") != std::string::npos) {
      die = std::strtoull(line.c_str(), nullptr, 16);
      inRanges = false;
      continue;
    }
    // Must be tested before the general "DW_AT_", which matches this attribute as well. The ranges
    // may follow on lines of their own, so inRanges stays set until another attribute or entry
    // comes.
    if (line.find("DW_AT_ranges") != std::string::npos) {
      inRanges = true;
      ranges[die];
    } else if (line.find("DW_AT_") != std::string::npos) {
      inRanges = false;
    }
    // "[0x00000110, 0x00000112)"
    const size_t open = line.find("[0x");
    if (inRanges && open != std::string::npos) {
      // Skips the "[" here and the ", " below; strtoull accepts the "0x" and stops at the first
      // character after the digits.
      const uint64_t low = std::strtoull(line.c_str() + open + 1, nullptr, 16);
      const size_t comma = line.find(", 0x", open);
      if (comma != std::string::npos)
        ranges[die].emplace_back(low, std::strtoull(line.c_str() + comma + 2, nullptr, 16));
    }
  }
  return ranges;
}

std::vector<RefFde> UncachedReadelfFrames(const std::string& elf)
{
  std::vector<RefFde> fdes;
  std::map<uint64_t, std::vector<RefFrameRow>> cieRows;
  std::map<uint64_t, unsigned> cieRa;
  // Points to the list that table rows go into. Adding to fdes can move its elements, so the
  // pointer is taken again after each push_back; pointers into cieRows stay valid as the map
  // grows.
  std::vector<RefFrameRow>* rows = nullptr;
  std::vector<std::string> columns;
  // Runs parallel to fdes: element i is the CIE offset of FDE i, needed once all rows have been
  // read.
  std::vector<uint64_t> fdeCies;
  for (const std::string& line : TextLines(RunCrossTool("readelf", {"--debug-dump=frames-interp", "-W", elf}))) {
    const std::vector<std::string> t = TextFields(line);
    if (t.size() >= 4 && t[3] == "CIE") {
      const uint64_t at = std::strtoull(t[0].c_str(), nullptr, 16);
      rows = &cieRows[at];
      for (const std::string& w : t)
        if (w.rfind("ra=", 0) == 0)
          cieRa[at] = static_cast<unsigned>(std::atoi(w.c_str() + 3));
      continue;
    }
    if (t.size() >= 6 && t[3] == "FDE") {
      RefFde fde;
      const uint64_t fdeCie = std::strtoull(t[4].c_str() + 4, nullptr, 16);  // "cie=00000104"
      fdeCies.push_back(fdeCie);
      const std::string pc = t[5].substr(3);                   // "pc=0000021c..00000238"
      fde.start = std::strtoull(pc.c_str(), nullptr, 16);
      fde.end = std::strtoull(pc.c_str() + pc.find("..") + 2, nullptr, 16);
      // The return address register is stated by the CIE; without one already read, 14 is used,
      // ARM's link register.
      fde.raRegister = cieRa.count(fdeCie) ? cieRa[fdeCie] : 14;
      fdes.push_back(fde);
      rows = &fdes.back().rows;
      continue;
    }
    // The heading names the registers of the rows below it. Under "LOC CFA r7 ra" the row
    // "0000021e r13+8 c-8 c-4" gives r7 the rule "c-8" and ra "c-4".
    if (t.size() >= 2 && t[0] == "LOC" && t[1] == "CFA") {
      columns = t;
      continue;
    }
    // A row must have as many fields as its heading, or rules would land under the wrong
    // registers.
    if (!rows || t.size() < 2 || !IsHex(t[0]) || t.size() != columns.size())
      continue;
    RefFrameRow row;
    row.loc = std::strtoull(t[0].c_str(), nullptr, 16);
    row.cfa = t[1];
    for (size_t i = 2; i < t.size(); ++i)
      row.regs[columns[i]] = t[i];
    rows->push_back(row);
  }
  // An FDE without instructions follows its CIE's rules.
  for (size_t i = 0; i < fdes.size(); ++i) {
    const std::vector<RefFrameRow>& cie = cieRows[fdeCies[i]];
    if (fdes[i].rows.empty() && !cie.empty()) {
      // The CIE's first row holds the initial rules; only its location is replaced, by the
      // function's start.
      RefFrameRow row = cie.front();
      row.loc = fdes[i].start;
      fdes[i].rows.push_back(row);
    }
  }
  return fdes;
}

std::map<uint64_t, RefLineTable> UncachedReadelfLineTables(const std::string& elf)
{
  std::map<uint64_t, RefLineTable> tables;
  RefLineTable* table = nullptr;
  enum { kNone, kDirs, kFiles } part = kNone;
  for (const std::string& line : TextLines(RunCrossTool("readelf", {"--debug-dump=rawline", "-W", elf}))) {
    const std::vector<std::string> t = TextFields(line);
    if (t.size() == 2 && t[0] == "Offset:") {
      // Map elements do not move, so the pointer stays valid while more tables are added.
      table = &tables[std::strtoull(t[1].c_str(), nullptr, 0)];
      part = kNone;
      continue;
    }
    if (!table)
      continue;
    if (line.find("DWARF Version:") != std::string::npos) {
      table->version = std::atoi(t.back().c_str());
    } else if (line.find("The Directory Table") != std::string::npos) {
      part = kDirs;
    } else if (line.find("The File Name Table") != std::string::npos) {
      part = kFiles;
    } else if (line.find("Line Number Statements") != std::string::npos || t.empty()) {
      // The statements and blank lines end a table, so numbered lines further down are not taken
      // for files or directories.
      part = kNone;
    } else if (part != kNone && !t.empty() && std::isdigit(static_cast<unsigned char>(t[0][0]))) {
      // The name is the last field, after an "(indirect line string, ...): " prefix.
      std::string name = Trim(line.substr(line.find(t[0]) + t[0].size()));
      const size_t prefix = name.find("): ");
      if (prefix != std::string::npos)
        name = name.substr(prefix + 3);
      const int entry = std::atoi(t[0].c_str());
      if (part == kDirs) {
        table->dirs[entry] = name;
      } else {
        const int dir = std::atoi(t[1].c_str());
        // Without a prefix the text still holds the directory and any time and size columns, so
        // the last field is taken: "1 2 0 0 main.c" gives directory 2 and main.c.
        if (prefix == std::string::npos)
          name = t.back();
        table->files[entry] = {dir, name};
      }
    }
  }
  return tables;
}

std::vector<std::string> ReadelfMacroDefinitions(const std::string& elf)
{
  std::vector<std::string> definitions;
  for (const std::string& line : TextLines(RunCrossTool("readelf", {"--debug-dump=macro", "-W", elf}))) {
    // Both spellings are accepted, DW_MACRO for .debug_macro and DW_MACINFO for the older
    // .debug_macinfo. The first also matches longer names such as DW_MACRO_define_strp.
    if (line.find("DW_MACRO_define") == std::string::npos && line.find("DW_MACINFO_define") == std::string::npos)
      continue;
    const size_t macro = line.find("macro : ");
    if (macro != std::string::npos)
      definitions.push_back(line.substr(macro + 8));
  }
  return definitions;
}

std::vector<RefDie> ReadelfDies(const std::string& elf)
{
  // decltype only names the return type and does not run the reader; the call happens inside
  // Cached, when the key is new. The wrappers below work the same way.
  return Cached<decltype(UncachedReadelfDies(elf)), UncachedReadelfDies>(elf);
}

std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> ReadelfRangeLists(const std::string& elf)
{
  return Cached<decltype(UncachedReadelfRangeLists(elf)), UncachedReadelfRangeLists>(elf);
}

std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> DieRangeLists(const std::string& elf)
{
  return Cached<decltype(UncachedDieRangeLists(elf)), UncachedDieRangeLists>(elf);
}

std::vector<RefFde> ReadelfFrames(const std::string& elf)
{
  return Cached<decltype(UncachedReadelfFrames(elf)), UncachedReadelfFrames>(elf);
}

std::map<uint64_t, RefLineTable> ReadelfLineTables(const std::string& elf)
{
  return Cached<decltype(UncachedReadelfLineTables(elf)), UncachedReadelfLineTables>(elf);
}

}  // namespace tarsus::test
