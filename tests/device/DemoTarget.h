// The program and device that most tests of the engine on the simulated
// target run.
#pragma once

inline constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";
inline constexpr char kDevice[] = "MPS2-AN386";
