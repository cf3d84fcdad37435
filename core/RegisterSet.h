// The target's registers by name, for every part of the program that names
// one: the probe's registers by probe index with their names and alternate
// names, the system registers read by name, and the name of each core
// register by its number (the numbering of the debug information, which the
// core plug-in maps onto probe indices). The disassembly scanner marks the
// names of the list, the value layer names the registers a value lives in,
// scripts and commands find registers by name, tool tips name them.
//
// The program keeps one, which the main window owns and installs with
// SetProgramRegisterSet for its life; the register windows list the core's
// registers in it whenever their registers or the core plug-in change, and
// the first one answers its lookups. GUI thread only.
//
// Not found: -1 for an index, an empty name or list, false.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class RegisterSet {
public:
  static constexpr U32 kNoProbeRegister = 0xFFFFFFFF;

  // ---- The probe's registers ----
  // Where names are looked up once a CPU register-set description is read
  // (the first register window's): while active() holds, only there; else
  // in the probe's own table.
  struct ProbeLookup {
    std::function<bool()> active;
    std::function<int(const QString& name)> find;
    std::function<QStringList(int index)> names;
    std::function<bool(const QString& name)> isSystem;
  };
  void SetProbeLookup(ProbeLookup lookup) { m_lookup = std::move(lookup); }
  // The probe index of a register name or alternate name, without regard
  // to case and to blanks around it.
  int FindProbeIndex(const QString& name) const;
  // The register's name, then its alternate name.
  QStringList GetProbeNames(int index) const;
  // A system register of exactly that name, read and written by name.
  bool IsSystemRegister(const QString& name) const;

  // ---- The core's registers by number ----
  // Core register n takes the name of the probe register probeIndices[n]
  // (kNoProbeRegister: none); an empty list empties the names.
  void ListCoreRegisters(const std::vector<U32>& probeIndices);
  // The names by core register number (empty: none), then names of other
  // registers that the list holds as well.
  void SetNames(const QStringList& coreRegisters, const QStringList& otherRegisters);
  // The names by core register number and, apart, the list of names that
  // the scanner marks (empty ones left out).
  void SetNameList(const QStringList& coreRegisters, const QStringList& listed);
  // The name of core register number reg.
  QString GetCoreName(int reg) const;
  // The number of the core register of that name, without regard to case.
  int FindCoreRegister(const QString& name) const;
  // The names that are not empty, core registers first; compared without
  // regard to case by its readers.
  const QStringList& GetNames() const { return m_names; }

  // ---- Where the registers are described ----
  // Whether the first register window has read a CPU register-set
  // description, as it tells whenever its registers change. Without one, a
  // project loads the core's default.
  bool HasCpuDescription() const { return m_cpuDescription; }
  void SetCpuDescription(bool described) { m_cpuDescription = described; }

private:
  bool LookupActive() const { return m_lookup.active && m_lookup.active(); }

  ProbeLookup m_lookup;
  QStringList m_coreNames;
  QStringList m_names;
  bool m_cpuDescription = true;
};

// The set that the readers below the windows use: the disassembly scanner,
// the value layer's location texts, scripts. The main window installs its own
// and takes it back when it goes; null: registers have no names there.
void SetProgramRegisterSet(const RegisterSet* set);
const RegisterSet* GetProgramRegisterSet();
