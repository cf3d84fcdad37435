#include "core/SourceTokenizer.h"
#include "ui/data/RegisterWindow.h"

#include <gtest/gtest.h>

namespace {

// The disassembly highlighter marks exactly the names the register window
// filled in, whatever their case.
TEST(RegisterNames, FilledListReachesTheDisassemblyHighlighter)
{
  const QString line = "ldr r0, [sp, #4]";
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  SetDisassemblyMnemonicColumn(0, 4);
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_ASM_WORD, HL_ASM_WORD, HL_IMMEDIATE}));

  CRegisterWindow::SetRegisterNames({"R0", "R1", "SP"}, {"CONTROL"});
  EXPECT_EQ(CRegisterWindow::GetRegisterNames(), (QStringList{"R0", "R1", "SP", "CONTROL"}));
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_REGISTER, HL_REGISTER, HL_IMMEDIATE}));

  CRegisterWindow::SetRegisterNames({}, {});
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_ASM_WORD, HL_ASM_WORD, HL_IMMEDIATE}));
  SetDisassemblyMnemonicColumn(10, 0);
}

}  // namespace
