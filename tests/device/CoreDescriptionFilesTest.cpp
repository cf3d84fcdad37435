// The register description files the core plug-in names for a core, found
// by the file finder in its search directories; silent while it looks.
#include "device/CoreDescriptionFiles.h"

#include "device/CoreModule.h"
#include "symbols/files/FileFinder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The test steers two plug-in callbacks through these globals: each case stores a file name here,
// the callbacks copy it out for core 7, and the lookups must return the full path in a temporary
// search directory, or an empty string. The callbacks are plain function pointers without a
// context argument, so the names have to be global.
QByteArray g_cpuName;
QByteArray g_periphName;

// The plug-in knows core 7 only.
int NameCpuFile(U32 core, char* path, U32 size)
{
  if (core != 7)
    return -1;
  // qstrncpy cuts the name to size - 1 characters and always terminates it.
  qstrncpy(path, g_cpuName.constData(), size);
  return 0;
}

int NamePeriphFile(U32 core, char* path, U32 size)
{
  if (core != 7)
    return -1;
  qstrncpy(path, g_periphName.constData(), size);
  return 0;
}

TEST(CoreDescriptionFiles, TheFilesThePluginNamesWhereTheFinderFindsThem)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"cpu_regs.xml", "device.svd"}) {
    QFile file(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<cpu/>");
  }
  const QString cpuPath = QDir(dir.path()).filePath("cpu_regs.xml");
  const QString periphPath = QDir(dir.path()).filePath("device.svd");
  CFileFinder* finder = CFileFinder::Instance();
  finder->AddSearchPath(dir.path());

  Core::SetPluginApi(nullptr);
  EXPECT_TRUE(GetCpuDescriptionFileForCore(7).isEmpty()) << "no plug-in";
  CORE_PLUGIN_API api{};
  Core::SetPluginApi(&api);
  EXPECT_TRUE(GetCpuDescriptionFileForCore(7).isEmpty()) << "a plug-in without the functions";
  // The table was registered by address, so filling it in here takes effect without a second
  // SetPluginApi call.
  api.GetCpuSVDFile = NameCpuFile;
  api.GetPeriphSVDFile = NamePeriphFile;
  const struct {
    const char* what;
    const char* named;
    U32 core;
    QString cpu;
    QString periph;
  } cases[] = {
    {"names in the search directory", "", 7, cpuPath, periphPath},
    {"a core the plug-in does not know", "", 8, QString(), QString()},
    {"files nowhere", "missing", 7, QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty `named` selects the files created above; "missing" gives missing.xml and
    // missing.svd, which the directory lacks. For core 8 the names are valid, so only the
    // callback's -1 empties the result.
    g_cpuName = QByteArray(c.named) + (*c.named ? ".xml" : "cpu_regs.xml");
    g_periphName = QByteArray(c.named) + (*c.named ? ".svd" : "device.svd");
    EXPECT_EQ(GetCpuDescriptionFileForCore(c.core), c.cpu);
    EXPECT_EQ(GetPeriphDescriptionFileForCore(c.core), c.periph);
    EXPECT_TRUE(finder->m_bReport) << "the reports are on again";
  }
  // The table is a local, so its pointer must be withdrawn before the test returns.
  Core::SetPluginApi(nullptr);
  finder->Clear();
}

}  // namespace
