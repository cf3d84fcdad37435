// Register numbering of our probe library for Cortex-M targets, shared with
// our Cortex-M core plug-in (its GetKestrelRegIndex maps onto these numbers).
// Core registers keep their architectural numbers, so r0-r15 equal the DWARF
// register numbers of ARM.
#pragma once

#include <cstdint>

enum KESTREL_CM_REG : uint32_t {
  KREG_R0 = 0,
  KREG_R1, KREG_R2, KREG_R3, KREG_R4, KREG_R5, KREG_R6, KREG_R7,
  KREG_R8, KREG_R9, KREG_R10, KREG_R11, KREG_R12,
  KREG_SP = 13,   // the active stack pointer (MSP or PSP by CONTROL.SPSEL)
  KREG_LR = 14,
  KREG_PC = 15,
  KREG_XPSR = 16,
  KREG_MSP = 17,
  KREG_PSP = 18,
  KREG_PRIMASK = 19,
  KREG_BASEPRI = 20,    // ARMv7-M and ARMv8-M Mainline only
  KREG_FAULTMASK = 21,  // ARMv7-M and ARMv8-M Mainline only
  KREG_CONTROL = 22,
  KREG_MSPLIM = 23,     // ARMv8-M only
  KREG_PSPLIM = 24,     // ARMv8-M only
  KREG_FPSCR = 25,      // cores with an FPU only
  KREG_S0 = 26,         // S0..S31 are 26..57, cores with an FPU only
  KREG_S31 = KREG_S0 + 31,
  KREG_COUNT = KREG_S31 + 1
};

// Names accepted wherever a register is named in text (coprocessor-register
// reads by name, scripts): index i names register i.
inline const char* const kKestrelRegNames[KREG_COUNT] = {
  "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7",
  "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC",
  "XPSR", "MSP", "PSP", "PRIMASK", "BASEPRI", "FAULTMASK", "CONTROL",
  "MSPLIM", "PSPLIM", "FPSCR",
  "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7",
  "S8", "S9", "S10", "S11", "S12", "S13", "S14", "S15",
  "S16", "S17", "S18", "S19", "S20", "S21", "S22", "S23",
  "S24", "S25", "S26", "S27", "S28", "S29", "S30", "S31",
};
