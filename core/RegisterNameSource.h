// The names of the core's registers as the register window shows them, for
// the location texts of the value layer. The register window installs its
// answer; without it a register has no name.
#pragma once

#include <QString>

// The first name of register number reg; empty when it has none.
typedef QString (*REG_NAME_SOURCE)(int reg);
void SetRegNameSource(REG_NAME_SOURCE source);
QString GetRegNameText(int reg);
