// The register window. What exists of it so far: the process-wide list of the
// target's register names that it fills and the disassembly highlighter
// compares words with; the program-wide register list of probe indices; and
// what its refresh does to the target caches.
#pragma once

#include <QStringList>

class CRegisterWindow {
public:
  // Empty until the register window has filled it.
  static const QStringList& GetRegisterNames();
  // The core registers followed by the other register sets of the target.
  static void SetRegisterNames(const QStringList& coreRegisters, const QStringList& otherRegisters);
  // The names of register number reg in the name list (the value layer
  // takes the first); empty when the list has no such register. The second
  // argument asks for alternative names too, which the list does not hold.
  static QStringList GetRegNames(int reg, bool withAlternatives);
  // Fills the program-wide register list with the probe register index of
  // every core register, in order; the number of entries written.
  static int FillRegisterList();
  // The cached memory of the zone with the empty name and every cached
  // register count as not read again.
  static void RefreshCaches();
};
