// The register description installed beside the core plug-in: xmllint takes
// it as well-formed, and read with the program's XML parser every "index" is
// the probe's number of that register's name and the peripherals are in the
// last group, where the register window takes them from.
#include "core/XmlDocument.h"
#include "tests/support/Missing.h"
#include "probe/include/KestrelRegisters.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <vector>

#ifndef TARSUS_CORE_PLUGIN_DIR
#error "TARSUS_CORE_PLUGIN_DIR must be defined by the build"
#endif

namespace {

using tarsus::test::HaveProgram;
using tarsus::test::RunTool;

const char kRegisterFile[] = TARSUS_CORE_PLUGIN_DIR "/CortexM4F.xml";

bool IsNamed(CXmlNode node, const char* name)
{
  return node.GetName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The element children of that name, as the reader matches names.
std::vector<CXmlNode> Children(CXmlNode parent, const char* name)
{
  std::vector<CXmlNode> found;
  for (CXmlNode child = parent.GetFirstChild(); !child.IsNull(); child = child.GetNextSibling())
    if (IsNamed(child, name))
      found.push_back(child);
  return found;
}

CXmlNode Child(CXmlNode parent, const char* name)
{
  const std::vector<CXmlNode> found = Children(parent, name);
  return found.empty() ? CXmlNode() : found.front();
}

QString ChildText(CXmlNode parent, const char* name)
{
  return Child(parent, name).GetValue().trimmed();
}

TEST(CpuRegisterFile, XmllintFindsItWellFormed)
{
  if (!HaveProgram("xmllint"))
    TARSUS_MISSING() << "xmllint is not installed (package libxml2-utils)";
  const auto r = RunTool({"xmllint", "--noout", kRegisterFile});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(CpuRegisterFile, IndexesAreTheProbeNumbersAndThePeripheralsComeLast)
{
  CXmlDocument doc;
  doc.LoadFile(kRegisterFile);
  const CXmlNode cpu = doc.GetDocumentNode().GetFirstChild();
  ASSERT_TRUE(IsNamed(cpu, "cpu")) << kRegisterFile;
  const std::vector<CXmlNode> groups = Children(Child(cpu, "groups"), "group");
  ASSERT_FALSE(groups.empty());

  QSet<QString> indexed;
  for (CXmlNode group : groups) {
    for (CXmlNode reg : Children(Child(group, "registers"), "register")) {
      const QString name = ChildText(reg, "name");
      const CXmlNode index = Child(reg, "index");
      if (index.IsNull()) {
        // Read and written by name instead.
        EXPECT_FALSE(ChildText(reg, "id").isEmpty()) << name.toStdString() << " has neither index nor id";
        indexed.insert(ChildText(reg, "id").toUpper());
        continue;
      }
      const U64 number = index.GetValueU64(KREG_COUNT);
      ASSERT_LT(number, KREG_COUNT) << name.toStdString();
      EXPECT_EQ(name.toUpper(), QLatin1String(kKestrelRegNames[number]))
          << name.toStdString() << " has index " << number;
      indexed.insert(name.toUpper());
    }
  }
  // Every register the probe numbers, but the stack limits of ARMv8-M.
  for (U32 i = 0; i < KREG_COUNT; ++i) {
    if (i == KREG_MSPLIM || i == KREG_PSPLIM)
      continue;
    EXPECT_TRUE(indexed.contains(QLatin1String(kKestrelRegNames[i]))) << kKestrelRegNames[i] << " is missing";
  }

  const CXmlNode last = groups.back();
  EXPECT_EQ(ChildText(last, "name"), "Peripherals");
  QSet<QString> peripherals;
  for (CXmlNode peripheral : Children(Child(last, "peripherals"), "peripheral"))
    peripherals.insert(ChildText(peripheral, "name"));
  for (const char* name : {"NVIC", "SCB", "SysTick", "ITM"})
    EXPECT_TRUE(peripherals.contains(QLatin1String(name))) << name;
}

}  // namespace
