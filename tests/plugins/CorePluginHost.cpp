/*
 * Turns an ELF file into readable sections and code or data regions, and runs a plug-in library
 * against them. Loading goes in a fixed order: open the library, find its exports, fetch its
 * function table, hand over the host table, then call Init. The callbacks are static functions
 * with no object argument, so they reach the host's state through one file-wide pointer. Memory
 * reads go from there to the program and then to the fake target bytes.
 */
#include "tests/plugins/CorePluginHost.h"

#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#ifndef TARSUS_CORE_PLUGIN_PATH
#error "TARSUS_CORE_PLUGIN_PATH must be defined by the build"
#endif

namespace tarsus::test {

namespace {

// Set by the constructor and cleared by the destructor, so only one host may be alive at a time.
CorePluginHost* g_current = nullptr;

}  // namespace

// Takes the layout from readelf and the bytes from the file itself, then cuts the executable
// sections at their mapping symbols.
TestProgram::TestProgram(const std::string& elf) : path_(elf)
{
  std::ifstream in(elf, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  header_.assign(file.begin(), file.begin() + std::min<size_t>(52, file.size()));

  std::map<int, std::string> names;
  for (const RefSection& s : ReadelfSections(elf)) {
    names[s.index] = s.name;
    // Keeps only sections that occupy target memory and have bytes in the file. The name is
    // recorded before this check, so symbol indexes still resolve for skipped sections.
    if (s.flags.find('A') == std::string::npos || s.type == "NOBITS" || s.size == 0 ||
        s.offset + s.size > file.size())
      continue;
    Section section;
    section.name = s.name;
    section.addr = s.addr;
    section.exec = s.flags.find('X') != std::string::npos;
    section.bytes.assign(file.begin() + s.offset, file.begin() + s.offset + s.size);
    sections_.push_back(section);
  }

  // Mapping symbols split the executable sections into code and data regions.
  std::map<std::string, std::vector<std::pair<uint64_t, bool>>> marks;
  for (const RefSymbol& sym : ReadelfSymbols(elf)) {
    if (sym.type != "NOTYPE" || sym.name.size() < 2 || sym.name[0] != '$')
      continue;
    // A mapping symbol may carry a suffix after a dot: "$d.12" passes, "$data" does not.
    if (sym.name.size() > 2 && sym.name[2] != '.')
      continue;
    char kind = sym.name[1];
    if (kind != 't' && kind != 'd' && kind != 'a')
      continue;
    auto it = names.find(std::atoi(sym.ndx.c_str()));
    if (it != names.end())
      marks[it->second].push_back({sym.value, kind == 'd'});
  }
  for (const Section& s : sections_) {
    if (!s.exec)
      continue;
    std::vector<std::pair<uint64_t, bool>>& m = marks[s.name];
    // Pairs sort by address, then code before data. Where both mark one address, the code region
    // comes out empty and is dropped below, so data wins.
    std::sort(m.begin(), m.end());
    for (size_t i = 0; i < m.size(); ++i) {
      // A region ends at the next mark or at the section's end. Code at 0x100 and data at 0x140 in
      // a section ending at 0x150 give 0x100 to 0x140 and 0x140 to 0x150. Bytes before the first
      // mark belong to no region.
      uint64_t end = i + 1 < m.size() ? m[i + 1].first : s.addr + s.bytes.size();
      if (end > m[i].first)
        regions_.push_back({m[i].first, end, m[i].second, s.name});
    }
  }
}

// The whole range must lie in one section; a read across two adjoining ones fails. On failure the
// output is left untouched.
bool TestProgram::Read(uint64_t addr, uint32_t size, uint8_t* out) const
{
  for (const Section& s : sections_) {
    if (addr >= s.addr && addr + size <= s.addr + s.bytes.size()) {
      std::memcpy(out, s.bytes.data() + (addr - s.addr), size);
      return true;
    }
  }
  return false;
}

CorePluginHost::CorePluginHost()
{
  g_current = this;
  host_.GetMapRange = GetMapRange;
  host_.GetSymbolAt = GetSymbolAt;
  host_.ReadMemory = ReadMemory;
  host_.ReadImage = ReadImage;
  host_.GetProgramInfo = GetProgramInfo;
  host_.GetRegSets = GetRegSets;
  host_.Log = Log;
}

CorePluginHost::~CorePluginHost()
{
  // Comes before the pointer is cleared, so a callback made while the library closes still finds
  // this host.
  Unload();
  g_current = nullptr;
}

std::string CorePluginHost::PluginPath() { return TARSUS_CORE_PLUGIN_PATH; }

CORE_PLUGIN_CONFIG CorePluginHost::Config(uint32_t coreId, bool bigData, bool bigCode,
                                          const std::string& path)
{
  CORE_PLUGIN_CONFIG c{};
  c.coreId = coreId;
  c.dataEndianness = bigData ? 1 : 0;
  c.instEndianness = bigCode ? 1 : 0;
  // Copies one byte less than the array holds; the zeroed struct supplies the terminator, and a
  // longer path is cut off.
  std::strncpy(c.path, path.c_str(), sizeof(c.path) - 1);
  return c;
}

// The error pointer must not be null, since each failure writes through it.
bool CorePluginHost::Load(const CORE_PLUGIN_CONFIG& config, std::string* error)
{
  Unload();
  char msg[2300];
  // RTLD_NOW makes unresolved symbols fail here rather than in a later call.
  handle_ = dlopen(config.path, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    std::snprintf(msg, sizeof(msg), "Failed to load library at %s", config.path);
    *error = msg;
    return false;
  }
  std::string missing;
  void* exports[4];
  // Looks up all four exports but reports the first one missing. Only the first two are called
  // here.
  for (int i = 0; i < 4; ++i) {
    exports[i] = dlsym(handle_, kCorePluginExportNames[i]);
    if (!exports[i] && missing.empty()) {
      std::snprintf(msg, sizeof(msg),
                    "invalid target core support plugin: required function '%s' not found.",
                    kCorePluginExportNames[i]);
      missing = msg;
    }
  }
  auto fail = [&](const std::string& text) {
    *error = text;
    Unload();
    return false;
  };
  if (!missing.empty())
    return fail(missing);
  std::memset(&api_, 0, sizeof(api_));
  if (reinterpret_cast<CORE_PLUGIN_GetAPIFunc>(exports[0])(&api_, kCorePluginApiSize) != 0)
    return fail("Target core support plugin initialization failed: incompatible plugin API");
  // The plug-in gets the host table before Init, so Init can already use the callbacks.
  if (reinterpret_cast<CORE_PLUGIN_SetAPIFunc>(exports[1])(&host_, kCoreHostApiSize) != 0)
    return fail("Target core support plugin initialization failed: incompatible debugger API");
  // The table was zeroed before the plug-in filled it, so a slot it left alone is null.
  if (!api_.Init)
    return fail("Target core support plugin initialization failed: plugin API is missing init function");
  int result = api_.Init(&config);
  if (result != 0) {
    std::snprintf(msg, sizeof(msg),
                  "Target core support plugin initialization failed: plugin API function 'Init' "
                  "returned error code %d",
                  result);
    return fail(msg);
  }
  return true;
}

bool CorePluginHost::LoadFirmware(const FirmwareVariant& v, const TestProgram& program,
                                  std::string* error)
{
  // Big-endian Cortex-M code is BE8: instructions stay little-endian.
  if (!Load(Config(v.Has("v8m") ? kTestCortexM33 : kTestCortexM4, v.bigEndian, false), error))
    return false;
  // Set only after loading, so the new program is not yet visible during Init. Only a pointer is
  // kept: the program must outlive its use here.
  SetProgram(&program);
  return true;
}

void CorePluginHost::Unload()
{
  if (handle_)
    dlclose(handle_);
  handle_ = nullptr;
  // The slots would point into a closed library, so they are cleared with it. Calling this twice
  // does no harm.
  std::memset(&api_, 0, sizeof(api_));
}

void* CorePluginHost::Export(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void CorePluginHost::WriteTarget(uint64_t addr, uint32_t value, bool bigEndian)
{
  // 0x11223344 is stored as 44 33 22 11, or as 11 22 33 44 when big-endian.
  for (int i = 0; i < 4; ++i)
    target_[addr + i] = static_cast<uint8_t>(value >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

std::string CorePluginHost::Text(uint64_t addr, uint32_t length, int* result) const
{
  char text[256] = {};
  int r = api_.DisassembleInstEx(addr, length, text, sizeof(text));
  if (result)
    *result = r;
  return text;
}

std::string CorePluginHost::Encoding(uint64_t addr, uint32_t length) const
{
  char text[128] = {};
  api_.DisassembleInst(addr, length, text, sizeof(text));
  return text;
}

int CorePluginHost::GetMapRange(U64, const char**, U64*, U64*) { return -1; }
int CorePluginHost::GetSymbolAt(U64, const char**, U64*, U64*) { return -1; }

int CorePluginHost::ReadMemory(U64 address, U32 size, U8* buffer)
{
  CorePluginHost* h = g_current;
  if (!h || !buffer || size == 0)
    return -1;
  // Counts failed reads too, but not requests rejected above.
  ++h->readCalls_;
  bool done = h->program_ && h->program_->Read(address, size, buffer);
  // Runs only if the program could not serve the whole read. Every byte must then exist in target
  // memory; the first gap fails the call, with the earlier bytes already written to the buffer.
  for (U32 i = 0; !done && i < size; ++i) {
    auto it = h->target_.find(address + i);
    if (it == h->target_.end())
      return -1;
    buffer[i] = it->second;
    done = i + 1 == size;
  }
  // Applies to both sources. Four bytes 01 02 03 04 at 0x100 come back as 04 03 02 01, but at
  // 0x102 they stay as they are.
  if (h->swapAligned_ && (size == 2 || size == 4 || size == 8) && address % size == 0)
    std::reverse(buffer, buffer + size);
  return 0;
}

// Unlike ReadMemory, returns the byte count on success, and uses neither target memory nor
// swapping.
int CorePluginHost::ReadImage(U64 address, U32 size, U8* buffer)
{
  CorePluginHost* h = g_current;
  if (size == 0)
    return 0;
  return h && h->program_ && h->program_->Read(address, size, buffer) ? static_cast<int>(size) : -1;
}

// Writes three values, so the caller's array must have room for them.
int CorePluginHost::GetProgramInfo(U64* info)
{
  if (!info)
    return -1;
  info[0] = info[1] = 0;
  info[2] = ~U64(0);
  return 0;
}

int CorePluginHost::GetRegSets(CORE_REG_SET**) { return -1; }

int CorePluginHost::Log(const char* text, U32 level)
{
  // Levels 0 to 2 are accepted, and the text is kept without its level.
  if (level > 2)
    return -1;
  if (g_current && text)
    g_current->logs_.push_back(text);
  return 0;
}

}  // namespace tarsus::test
