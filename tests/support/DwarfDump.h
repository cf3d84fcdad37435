// Reference answers about debugging information from readelf's dumps,
// parsed into records: the entry tree, range lists, call-frame rows, line
// table file lists and macro definitions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test {

// One entry of readelf --debug-dump=info, from .debug_info or .debug_types.
struct RefDie {
  uint64_t offset = 0;
  int depth = 0;
  std::string tag;                            // "DW_TAG_variable"
  bool typeUnit = false;                      // in .debug_types
  int parent = -1;                            // position in the list, -1 for a unit entry
  int unit = 0;                               // position of its unit entry
  std::map<std::string, std::string> attrs;   // "DW_AT_name" -> readelf's value text
  std::map<std::string, std::string> forms;   // "DW_AT_name" -> "strp"

  bool Has(const std::string& attr) const { return attrs.count(attr) != 0; }
  // A flag counts as set when present with a value other than 0.
  bool Flag(const std::string& attr) const;
  // The value as a number: decimal, "0x" hexadecimal or a reference "<0x2a>".
  uint64_t Number(const std::string& attr) const;
  // A name's text without readelf's "(indirect string, offset: ...): " prefix.
  std::string Text(const std::string& attr) const;
};
std::vector<RefDie> ReadelfDies(const std::string& elf);
// Positions of the entries by offset (of .debug_info entries only).
std::map<uint64_t, int> DiesByOffset(const std::vector<RefDie>& dies);

// Range lists of .debug_ranges by list offset, with readelf's (absolute)
// addresses; zero-length ranges included.
std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> ReadelfRangeLists(const std::string& elf);
// The ranges of each entry with DW_AT_ranges, by the entry's offset, as
// llvm-dwarfdump resolves them. readelf's dump of .debug_rnglists shows only
// the first list of each table, without its base address.
std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> DieRangeLists(const std::string& elf);

// One row of readelf --debug-dump=frames-interp: the CFA rule ("r13+8") and
// the register rules by column name ("r4", "ra": "c-8", "u").
struct RefFrameRow {
  uint64_t loc = 0;
  std::string cfa;
  std::map<std::string, std::string> regs;
};
struct RefFde {
  uint64_t start = 0;
  uint64_t end = 0;
  unsigned raRegister = 14;
  std::vector<RefFrameRow> rows;  // the CIE's rows when the FDE has none
};
std::vector<RefFde> ReadelfFrames(const std::string& elf);

// A line table's directories and file names as readelf numbers them.
struct RefLineTable {
  int version = 0;
  std::map<int, std::string> dirs;                     // by entry number (1.. up to version 4)
  std::map<int, std::pair<int, std::string>> files;    // entry -> (directory entry, name)
};
std::map<uint64_t, RefLineTable> ReadelfLineTables(const std::string& elf);

// The macro definitions of .debug_macro and .debug_macinfo, each unit once.
std::vector<std::string> ReadelfMacroDefinitions(const std::string& elf);

}  // namespace tarsus::test
