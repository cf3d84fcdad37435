/*
 * Finds registers by name or index from two sides. Probe registers and system registers come from
 * fixed tables here, unless an active lookup takes over those questions entirely. Core registers
 * come from name lists that the setters replace whole, one indexed by register number and one
 * without its empty entries. A single borrowed pointer makes one such set reachable from the rest
 * of the program.
 */
#include "core/RegisterSet.h"

namespace {

// The probe's registers by probe index: name, then alternate name.
struct ProbeRegisterName {
  const char* name;
  const char* alternate;
};
// The position in the table is the probe index, so entries can't be reordered: R0 is 0, SP is 13,
// XPSR is 16, S0 is 26 and S31 is 57.
const ProbeRegisterName kProbeRegisters[] = {
  {"R0", nullptr},  {"R1", nullptr},   {"R2", nullptr},    {"R3", nullptr},      {"R4", nullptr},
  {"R5", nullptr},  {"R6", nullptr},   {"R7", nullptr},    {"R8", nullptr},      {"R9", nullptr},
  {"R10", nullptr}, {"R11", nullptr},  {"R12", nullptr},   {"SP", "R13"},        {"LR", "R14"},
  {"PC", "R15"},    {"XPSR", nullptr}, {"MSP", nullptr},   {"PSP", nullptr},     {"PRIMASK", nullptr},
  {"BASEPRI", nullptr}, {"FAULTMASK", nullptr}, {"CONTROL", nullptr}, {"MSPLIM", nullptr},
  {"PSPLIM", nullptr}, {"FPSCR", nullptr},
  {"S0", nullptr},  {"S1", nullptr},   {"S2", nullptr},    {"S3", nullptr},      {"S4", nullptr},
  {"S5", nullptr},  {"S6", nullptr},   {"S7", nullptr},    {"S8", nullptr},      {"S9", nullptr},
  {"S10", nullptr}, {"S11", nullptr},  {"S12", nullptr},   {"S13", nullptr},     {"S14", nullptr},
  {"S15", nullptr}, {"S16", nullptr},  {"S17", nullptr},   {"S18", nullptr},     {"S19", nullptr},
  {"S20", nullptr}, {"S21", nullptr},  {"S22", nullptr},   {"S23", nullptr},     {"S24", nullptr},
  {"S25", nullptr}, {"S26", nullptr},  {"S27", nullptr},   {"S28", nullptr},     {"S29", nullptr},
  {"S30", nullptr}, {"S31", nullptr},
};
constexpr int kProbeRegisterCount = int(sizeof(kProbeRegisters) / sizeof(kProbeRegisters[0]));

// System registers that have no probe index.
const char* const kSystemRegisters[] = {"CPACR"};

const RegisterSet* g_programSet = nullptr;

}  // namespace

int RegisterSet::FindProbeIndex(const QString& name) const
{
  const QString text = name.trimmed();
  if (text.isEmpty())
    return -1;
  // An active lookup is final: a name it does not find is not sought in the table below, and a
  // missing find function gives -1.
  if (LookupActive())
    return m_lookup.find ? m_lookup.find(text) : -1;
  for (int i = 0; i < kProbeRegisterCount; ++i) {
    const ProbeRegisterName& r = kProbeRegisters[i];
    if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
        (r.alternate && text.compare(QLatin1String(r.alternate), Qt::CaseInsensitive) == 0))
      return i;
  }
  return -1;
}

QStringList RegisterSet::GetProbeNames(int index) const
{
  if (LookupActive())
    return m_lookup.names ? m_lookup.names(index) : QStringList();
  if (index < 0 || index >= kProbeRegisterCount)
    return QStringList();
  QStringList names{QLatin1String(kProbeRegisters[index].name)};
  if (kProbeRegisters[index].alternate)
    names << QLatin1String(kProbeRegisters[index].alternate);
  return names;
}

// Unlike FindProbeIndex, the table comparison here heeds case and does not trim: "cpacr" is not
// found.
bool RegisterSet::IsSystemRegister(const QString& name) const
{
  if (LookupActive())
    return m_lookup.isSystem && m_lookup.isSystem(name);
  for (const char* r : kSystemRegisters) {
    if (name == QLatin1String(r))
      return true;
  }
  return false;
}

void RegisterSet::ListCoreRegisters(const std::vector<U32>& probeIndices)
{
  QStringList names;
  // An index outside the table, kNoProbeRegister included, still adds an empty name, so later
  // registers keep their numbers: {0, 0xFFFFFFFF, 13} gives "R0", "", "SP".
  for (U32 index : probeIndices)
    names << (index < U32(kProbeRegisterCount) ? QString::fromLatin1(kProbeRegisters[index].name) : QString());
  SetNames(names, {});
}

void RegisterSet::SetNames(const QStringList& coreRegisters, const QStringList& otherRegisters)
{
  // Empty names stay in m_coreNames, where the position is the register number, and are dropped
  // only from m_names.
  m_coreNames = coreRegisters;
  m_names.clear();
  for (const QString& name : coreRegisters + otherRegisters)
    if (!name.isEmpty())
      m_names << name;
}

// Unlike SetNames, this does not add the core names to m_names: a core register missing from
// listed is still found by number or name, but GetNames lacks it.
void RegisterSet::SetNameList(const QStringList& coreRegisters, const QStringList& listed)
{
  m_coreNames = coreRegisters;
  m_names.clear();
  for (const QString& name : listed)
    if (!name.isEmpty())
      m_names << name;
}

QString RegisterSet::GetCoreName(int reg) const
{
  // value() gives an empty string for a number outside the list, negative ones included.
  return m_coreNames.value(reg);
}

int RegisterSet::FindCoreRegister(const QString& name) const
{
  // Without this test an empty name would match the first core register that has no name.
  if (name.isEmpty())
    return -1;
  for (int reg = 0; reg < m_coreNames.size(); ++reg)
    if (m_coreNames.at(reg).compare(name, Qt::CaseInsensitive) == 0)
      return reg;
  return -1;
}

void SetProgramRegisterSet(const RegisterSet* set)
{
  g_programSet = set;
}

const RegisterSet* GetProgramRegisterSet()
{
  return g_programSet;
}
