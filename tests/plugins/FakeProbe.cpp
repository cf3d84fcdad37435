#include "tests/plugins/FakeProbe.h"

#include "probe/include/KestrelRegisterAccess.h"

#include <cctype>
#include <cstring>

namespace tarsus::test {

FakeProbe& FakeProbe::Get()
{
  static FakeProbe probe;
  return probe;
}

FakeProbe& FakeProbe::Reset()
{
  FakeProbe& p = Get();
  p = FakeProbe();
  for (bool& present : p.present)
    present = true;
  return p;
}

namespace {

std::string UpperName(const char* name)
{
  std::string s = name;
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Register number of a name of kKestrelRegNames, else -1.
int IndexOfName(const std::string& upper)
{
  for (uint32_t i = 0; i < KREG_COUNT; ++i)
    if (upper == kKestrelRegNames[i])
      return static_cast<int>(i);
  return -1;
}

}  // namespace

}  // namespace tarsus::test

using tarsus::test::FakeProbe;

extern "C" int KESTREL_ReadRegByIndex(uint32_t index, uint64_t* value)
{
  FakeProbe& p = FakeProbe::Get();
  if (!p.connected || !value || index >= KREG_COUNT || !p.present[index])
    return -1;
  *value = p.regs[index];
  return 0;
}

extern "C" int KESTREL_WriteRegByIndex(uint32_t index, uint64_t value)
{
  FakeProbe& p = FakeProbe::Get();
  if (!p.connected || index >= KREG_COUNT || !p.present[index])
    return -1;
  p.regs[index] = value;
  return 0;
}

extern "C" int KESTREL_ReadRegsByIndex(const uint32_t* indices, uint32_t count, uint64_t* values,
                                       uint8_t* status)
{
  FakeProbe& p = FakeProbe::Get();
  if (!p.connected || !indices || !values || !status)
    return -1;
  int read = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = indices[i] < KREG_COUNT && p.present[indices[i]];
    values[i] = ok ? p.regs[indices[i]] : 0;
    status[i] = ok ? 0 : 1;
    read += ok;
  }
  return read;
}

extern "C" int KESTREL_ReadCPRegByName(const char* name, uint64_t* value)
{
  FakeProbe& p = FakeProbe::Get();
  if (!p.connected || !name || !value)
    return -1;
  std::string upper = tarsus::test::UpperName(name);
  int index = tarsus::test::IndexOfName(upper);
  if (index >= 0)
    return KESTREL_ReadRegByIndex(static_cast<uint32_t>(index), value);
  auto it = p.cpRegs.find(upper);
  if (it == p.cpRegs.end())
    return -1;
  *value = it->second;
  return 0;
}

extern "C" int KESTREL_WriteCPRegByName(const char* name, uint64_t value)
{
  FakeProbe& p = FakeProbe::Get();
  if (!p.connected || !name)
    return -1;
  std::string upper = tarsus::test::UpperName(name);
  int index = tarsus::test::IndexOfName(upper);
  if (index >= 0)
    return KESTREL_WriteRegByIndex(static_cast<uint32_t>(index), value);
  auto it = p.cpRegs.find(upper);
  if (it == p.cpRegs.end())
    return -1;
  it->second = value;
  return 0;
}

extern "C" void ZEZIDODUZA_Core2CoreName(uint32_t core, char* text, int size)
{
  FakeProbe& p = FakeProbe::Get();
  if (!text || size <= 0)
    return;
  auto it = p.coreNames.find(core);
  std::string name = it == p.coreNames.end() ? "" : it->second;
  std::strncpy(text, name.c_str(), static_cast<size_t>(size) - 1);
  text[size - 1] = 0;
}
