// The static core information of a Thumb-like core that the tests' plug-in
// tables hand to the engine: 32-bit words, 2- and 4-byte instructions,
// SP/LR/PC at 13/14/15.
#pragma once

#include "plugins/include/CorePluginApi.h"

namespace device_test {

inline CORE_STATIC_INFO ThumbCoreInfo(U32 regCount, U32 maxUnwindRegIndex = 15)
{
  CORE_STATIC_INFO i{};
  i.wordSize = 4;
  i.regCount = regCount;
  i.regSize = 4;
  i.pcSize = 4;
  i.spSize = 4;
  i.instAlignment = 2;
  i.minInstLength = 2;
  i.maxInstLength = 4;
  i.maxMnemonicLength = 8;
  i.probeRegCount = regCount;
  i.maxUnwindRegIndex = maxUnwindRegIndex;
  i.spIndex = 13;
  i.lrIndex = 14;
  i.pcIndex = 15;
  i.raIndex = 14;
  i.cfaIndex = 13;
  return i;
}

}  // namespace device_test
