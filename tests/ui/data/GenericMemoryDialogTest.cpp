// The memory-file dialog in its load mode: what it shows and the address it gives.
#include "ui/data/GenericMemoryDialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

TEST(GenericMemoryDialog, TheAddressFieldIsReadAsHexadecimal)
{
  CGenericMemoryDialog dialog(nullptr, CGenericMemoryDialog::MODE_LOAD);
  dialog.SetFilePath("/tmp/app.bin");
  dialog.SetSize(1234);
  dialog.SetAddress(0);
  EXPECT_EQ(dialog.GetFilePath(), "/tmp/app.bin");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("lineEditSize")->text(), "1234");
  EXPECT_EQ(dialog.GetAddress(), 0u);
  const struct {
    const char* text;
    U64 address;
  } cases[] = {{"0x08000000", 0x08000000}, {"20000000", 0x20000000}, {" 0X1f ", 0x1F}, {"main", 0}, {"", 0}};
  for (const auto& c : cases) {
    dialog.GetAddressField()->setText(c.text);
    EXPECT_EQ(dialog.GetAddress(), c.address) << c.text;
  }
}

}  // namespace
