// Builds small ELF32 images for the engine's edge cases: sections with their
// data, a symbol table, program headers, either byte order. Layout: header,
// program headers, section data, string tables, symbol table, section headers.
#pragma once

#include "core/Types.h"

#include <string>
#include <vector>

namespace tarsus::test {

struct ImageSection {
  std::string name;
  U32 type = 1;  // PROGBITS
  U32 flags = 0;
  U32 addr = 0;
  std::vector<U8> data;
  U32 size = 0;  // for NOBITS sections; others take data.size()
  U32 entsize = 0;
  U32 link = 0;
  U32 info = 0;
};

struct ImageSymbol {
  std::string name;
  U32 value = 0;
  U32 size = 0;
  U8 type = 0;
  U8 bind = 1;  // global
  U16 shndx = 0;
};

struct ImageSegment {
  U32 type = 1;  // PT_LOAD
  U32 offset = 0;
  U32 vaddr = 0;
  U32 paddr = 0;
  U32 filesz = 0;
  U32 memsz = 0;
  U32 flags = 5;
  int section = -1;  // when set, offset is that section's file offset
};

class ElfImageBuilder {
public:
  bool bigEndian = false;
  U16 type = 2;  // executable
  U32 entry = 0x101;
  U16 phentsize = 32;
  U16 shentsize = 40;

  // Index of the new section (the null section is 0).
  U32 AddSection(const ImageSection& section);
  // Index of the new symbol (the null symbol is 0).
  U32 AddSymbol(const ImageSymbol& symbol);
  void AddSegment(const ImageSegment& segment) { segments_.push_back(segment); }

  // Words in the image's byte order, for section data.
  void PutWord(std::vector<U8>& out, U32 value) const;

  std::vector<U8> Build() const;

private:
  std::vector<ImageSection> sections_;
  std::vector<ImageSymbol> symbols_;
  std::vector<ImageSegment> segments_;
};

// A file in a folder that lives as long as the test program.
std::string WriteTempFile(const std::string& name, const std::vector<U8>& bytes);

}  // namespace tarsus::test
