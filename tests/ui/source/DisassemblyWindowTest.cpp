// The address the disassembly view has been asked to show reaches the core
// support module, which cuts the items it disassembles there.
#include "device/CoreCodeItems.h"
#include "ui/source/DisassemblyWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(DisassemblyWindow, ShownAddressBoundsItems)
{
  EXPECT_EQ(CDisassemblyWindow::GetShownAddress(), ~U64(0));
  CDisassemblyWindow::SetShownAddress(0x1006);
  EXPECT_EQ(Core::GetShownAddress(), 0x1006u);
  EXPECT_EQ(Core::ClipItemLength(0x1004, 4), 2);
  EXPECT_EQ(Core::ClipItemLength(0x1006, 4), 4) << "an item starting there is whole";
  CDisassemblyWindow::SetShownAddress(~U64(0));
  EXPECT_EQ(Core::ClipItemLength(0x1004, 4), 4);
}

}  // namespace
