/*
 * Collects sections, symbols and segments and lays them out as the bytes of one ELF32 file. Build
 * joins the added sections with generated symbol and string tables, writes their data behind the
 * space kept for the headers, and fills the headers last, once the file offsets are known. Byte
 * order is applied in one place, a positional writer that grows its vector as needed. A separate
 * helper stores such bytes in a temporary file for tests that open a path.
 */
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarsus::test {

namespace {

class Writer {
public:
  Writer(std::vector<U8>& out, bool bigEndian) : out_(out), big_(bigEndian) {}
  void U8At(size_t at, U8 v) { Grow(at + 1)[at] = v; }
  void U16At(size_t at, U16 v)
  {
    Grow(at + 2);
    out_[at + (big_ ? 1 : 0)] = static_cast<U8>(v);
    out_[at + (big_ ? 0 : 1)] = static_cast<U8>(v >> 8);
  }
  void U32At(size_t at, U32 v)
  {
    Grow(at + 4);
    // Byte i counts from the least significant: 0x11223344 becomes 44 33 22 11 in little-endian
    // order and 11 22 33 44 in big-endian.
    for (int i = 0; i < 4; ++i)
      out_[at + (big_ ? 3 - i : i)] = static_cast<U8>(v >> (8 * i));
  }
  size_t Append(const std::vector<U8>& bytes)
  {
    // Padding goes in front, so the returned offset is a multiple of 4; the end may be unaligned,
    // hence Build's own Align4 before the section headers.
    Align4();
    const size_t at = out_.size();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return at;
  }
  void Align4()
  {
    while (out_.size() % 4)
      out_.push_back(0);
  }

private:
  std::vector<U8>& Grow(size_t size)
  {
    if (out_.size() < size)
      out_.resize(size);
    return out_;
  }
  std::vector<U8>& out_;
  bool big_;
};

U32 AddString(std::vector<U8>& table, const std::string& s)
{
  // Offset 0 is the empty name, which holds only if the caller started the table with a zero byte.
  // In a fresh table "ab" then gets 1 and "c" gets 4.
  if (s.empty())
    return 0;
  const U32 at = static_cast<U32>(table.size());
  table.insert(table.end(), s.begin(), s.end());
  table.push_back(0);
  return at;
}

}  // namespace

U32 ElfImageBuilder::AddSection(const ImageSection& section)
{
  sections_.push_back(section);
  // The size after the push is the index, since Build puts the null section first: the first
  // section added returns 1.
  return static_cast<U32>(sections_.size());
}

U32 ElfImageBuilder::AddSymbol(const ImageSymbol& symbol)
{
  symbols_.push_back(symbol);
  return static_cast<U32>(symbols_.size());
}

void ElfImageBuilder::PutWord(std::vector<U8>& out, U32 value) const
{
  const size_t at = out.size();
  Writer(out, bigEndian).U32At(at, value);
}

std::vector<U8> ElfImageBuilder::Build() const
{
  std::vector<U8> out;
  Writer w(out, bigEndian);
  // Sections: null, the added ones, then .symtab, .strtab, .shstrtab.
  std::vector<ImageSection> all;
  all.push_back(ImageSection{"", 0, 0, 0, {}});
  all.insert(all.end(), sections_.begin(), sections_.end());
  std::vector<U8> strtab{0};
  std::vector<U8> symtab(16, 0);
  if (!symbols_.empty()) {
    for (const ImageSymbol& s : symbols_) {
      const size_t at = symtab.size();
      Writer sw(symtab, bigEndian);
      sw.U32At(at, AddString(strtab, s.name));
      sw.U32At(at + 4, s.value);
      sw.U32At(at + 8, s.size);
      // Bind fills the high four bits and type the low: bind 1 and type 2 give 0x12.
      sw.U8At(at + 12, static_cast<U8>((s.bind << 4) | (s.type & 15)));
      sw.U8At(at + 13, 0);
      sw.U16At(at + 14, s.shndx);
    }
    const U32 strtabIndex = static_cast<U32>(all.size()) + 1;
    all.push_back(ImageSection{".symtab", 2, 0, 0, symtab, 0, 16, strtabIndex, 1});
    all.push_back(ImageSection{".strtab", 3, 0, 0, strtab});
  }
  std::vector<U8> shstrtab{0};
  std::vector<U32> nameOffsets;
  for (const ImageSection& s : all)
    nameOffsets.push_back(AddString(shstrtab, s.name));
  const U32 shstrndx = static_cast<U32>(all.size());
  // The table's own name must go in before the table is copied into its section.
  nameOffsets.push_back(AddString(shstrtab, ".shstrtab"));
  all.push_back(ImageSection{".shstrtab", 3, 0, 0, shstrtab});

  out.resize(52 + segments_.size() * phentsize, 0);
  std::vector<U32> offsets;
  // A section without data takes the current end and adds no bytes, but still gets an entry, so
  // that offsets stays parallel to all.
  for (const ImageSection& s : all)
    offsets.push_back(s.data.empty() ? static_cast<U32>(out.size()) : static_cast<U32>(w.Append(s.data)));
  w.Align4();
  const U32 shoff = static_cast<U32>(out.size());
  out.resize(shoff + all.size() * shentsize, 0);

  const U8 ident[] = {0x7F, 'E', 'L', 'F', 1, static_cast<U8>(bigEndian ? 2 : 1), 1};
  for (size_t i = 0; i < sizeof ident; ++i)
    w.U8At(i, ident[i]);
  w.U16At(16, type);
  w.U16At(18, 40);  // ARM
  w.U32At(20, 1);
  w.U32At(24, entry);
  w.U32At(28, segments_.empty() ? 0 : 52);
  w.U32At(32, shoff);
  w.U16At(40, 52);
  w.U16At(42, phentsize);
  w.U16At(44, static_cast<U16>(segments_.size()));
  w.U16At(46, shentsize);
  w.U16At(48, static_cast<U16>(all.size()));
  w.U16At(50, static_cast<U16>(shstrndx));

  for (size_t i = 0; i < segments_.size(); ++i) {
    const ImageSegment& p = segments_[i];
    const size_t at = 52 + i * phentsize;
    const U32 offset = p.section >= 0 ? offsets.at(static_cast<size_t>(p.section)) : p.offset;
    const U32 words[] = {p.type, offset, p.vaddr, p.paddr, p.filesz, p.memsz, p.flags, 4};
    // A smaller phentsize cuts the entry short instead of running into the next: 20 bytes hold
    // five words.
    for (size_t k = 0; k < 8 && k * 4 + 4 <= phentsize; ++k)
      w.U32At(at + k * 4, words[k]);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const ImageSection& s = all[i];
    const size_t at = shoff + i * shentsize;
    const U32 size = s.data.empty() ? s.size : static_cast<U32>(s.data.size());
    const U32 words[] = {nameOffsets[i], s.type, s.flags, s.addr, i == 0 ? 0 : offsets[i], size,
                         s.link, s.info, 4, s.entsize};
    for (size_t k = 0; k < 10 && k * 4 + 4 <= shentsize; ++k)
      w.U32At(at + k * 4, words[k]);
  }
  return out;
}

namespace {

struct TempDir {
  std::string path;
  TempDir()
  {
    char pattern[] = "/tmp/tarsus_elf_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~TempDir()
  {
    if (!path.empty())
      std::filesystem::remove_all(path);
  }
};

}  // namespace

std::string WriteTempFile(const std::string& name, const std::vector<U8>& bytes)
{
  // Made at the first call and shared by later ones; the same name overwrites the earlier file.
  static const TempDir dir;
  const std::string path = dir.path + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace tarsus::test
