// The register window. What exists of it so far: the process-wide list of the
// target's register names that it fills and the disassembly highlighter
// compares words with.
#pragma once

#include <QStringList>

class CRegisterWindow {
public:
  // Empty until the register window has filled it.
  static const QStringList& GetRegisterNames();
  // The core registers followed by the other register sets of the target.
  static void SetRegisterNames(const QStringList& coreRegisters, const QStringList& otherRegisters);
};
