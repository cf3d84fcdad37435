// Reference answers from the cross tools (readelf, nm, addr2line, objdump,
// objcopy, gdb), run on the firmware at test time and parsed into records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test {

std::string CrossTool(const std::string& tool);  // "readelf" -> "arm-none-eabi-readelf"

// A tool's output as lines, and a line's fields split at blanks.
std::vector<std::string> TextLines(const std::string& text);
std::vector<std::string> TextFields(const std::string& text);
// A line's fields split at tabs, empty ones kept (our tools' lines).
std::vector<std::string> TabFields(const std::string& line);

// Standard output of the tool; fails the current test when it exits non-zero.
std::string RunCrossTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::string& input = {});

struct RefSection {
  int index = 0;
  std::string name;
  std::string type;   // readelf's type name, e.g. "PROGBITS"
  uint64_t addr = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entsize = 0;
  std::string flags;  // readelf's flag letters, e.g. "AX"
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t align = 0;
};
std::vector<RefSection> ReadelfSections(const std::string& elf);

struct RefSegment {
  std::string type;   // "LOAD", "ARM_EXIDX", ...
  uint64_t offset = 0;
  uint64_t vaddr = 0;
  uint64_t paddr = 0;
  uint64_t filesz = 0;
  uint64_t memsz = 0;
  std::string flags;  // letters without blanks, e.g. "RE"
  uint64_t align = 0;
};
std::vector<RefSegment> ReadelfSegments(const std::string& elf);

uint64_t ReadelfEntry(const std::string& elf);

struct RefSymbol {
  int index = 0;
  uint64_t value = 0;
  uint64_t size = 0;
  std::string type;   // "FUNC", "OBJECT", "NOTYPE", ...
  std::string bind;   // "LOCAL", "GLOBAL", "WEAK"
  std::string vis;
  std::string ndx;    // "UND", "ABS" or a section number
  std::string name;
};
std::vector<RefSymbol> ReadelfSymbols(const std::string& elf);

struct NmSymbol {
  uint64_t addr = 0;
  uint64_t size = 0;
  bool hasSize = false;
  char kind = '?';    // nm's letter
  std::string name;
};
std::vector<NmSymbol> Nm(const std::string& elf);  // nm -S -n
// nm's address of `name` as "0x%08x", the Thumb bit cleared; empty when nm has none.
std::string NmAddressText(const std::string& elf, const std::string& name);

// The numbers after `tag` on the first line of `text` that starts with it
// (our tools' summary lines); empty when there is none.
std::vector<double> TaggedNumbers(const std::string& text, const std::string& tag);

struct SourcePlace {
  std::string function;  // "??" when unknown
  std::string file;      // "??" when unknown
  unsigned line = 0;
};
// addr2line -f [-i] -a: one list per address; with inlines the innermost comes first.
// With demangle, C++ functions read as "ns::Class::f(int) const".
std::vector<std::vector<SourcePlace>> Addr2line(const std::string& elf,
                                               const std::vector<uint64_t>& addrs,
                                               bool inlines = false, bool demangle = false);

struct RefInstruction {
  uint64_t addr = 0;
  int length = 0;         // bytes, from the encoding column
  std::string encoding;   // objdump's hex column, e.g. "f7ff fffe"
  std::string mnemonic;   // e.g. "bl", ".word"
  std::string operands;   // without the comment
  std::string comment;    // what follows "@", trimmed
  bool data = false;      // .word, .short, .byte
};
// objdump -d of the executable sections (or of the named ones), in address order.
std::vector<RefInstruction> ObjdumpDisassembly(const std::string& elf,
                                               const std::vector<std::string>& sections = {});

// One row of the line tables as objdump --dwarf=decodedline prints it, in
// its order: the file's name, the line (0 for the end of a sequence), the
// address and the "Stmt" column's flag.
struct DecodedLine {
  std::string file;
  unsigned line = 0;
  uint64_t address = 0;
  bool end = false;        // end of a sequence
  bool statement = false;  // DWARF's is_stmt
};
std::vector<DecodedLine> ObjdumpDecodedLines(const std::string& elf);

// gdb-multiarch -batch with the commands, on the ELF file; returns standard output.
std::string GdbBatch(const std::string& elf, const std::vector<std::string>& commands);

// The addresses of gdb's locations of a breakpoint on the place ("file:line"),
// ascending.
std::vector<uint32_t> GdbBreakLocations(const std::string& elf, const std::string& place);

// The bytes at address expressions as gdb's "x/<count>xb" shows them, one
// list per (address, count) request, from one gdb run.
std::vector<std::vector<uint8_t>> GdbBytes(const std::string& elf,
                                           const std::vector<std::pair<std::string, int>>& requests);

// Names of the DW_TAG_base_type entries in readelf's dump, each once.
std::vector<std::string> DwarfBaseTypeNames(const std::string& elf);

}  // namespace tarsus::test
