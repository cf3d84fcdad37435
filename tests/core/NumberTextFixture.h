// Restores the block separators and the hexadecimal block preference that a
// test changes.
#pragma once

#include "core/NumberText.h"

#include <gtest/gtest.h>

namespace tarsus::test {

inline bool g_hexBlocksPref = true;

inline bool ReadHexBlocksPref()
{
  return g_hexBlocksPref;
}

class NumberTextTest : public testing::Test {
protected:
  void SetUp() override { SetHexBlocksPrefReader(ReadHexBlocksPref); }
  void TearDown() override
  {
    SetSeparators(BlockSeparatorForChoice(0));
    g_hexBlocksPref = true;
    SetHexBlocksPrefReader(nullptr);
  }
  static void SetSeparators(QChar c)
  {
    SetHexBlockSeparator(c);
    SetDecBlockSeparator(c);
    SetBinBlockSeparator(c);
  }
  static void SetHexBlocks(bool on) { g_hexBlocksPref = on; }
};

}  // namespace tarsus::test
