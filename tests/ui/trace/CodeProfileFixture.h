// The code profile tests' program: the core plug-in loaded as the main
// window loads it (instruction items need it), a firmware ELF opened and
// analysed, an empty code profile store, and a model with or without an
// owner window that lists its tree as compact text.
#pragma once

#include "device/CodeProfile.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace tarsus::test::codeprofile {

inline constexpr U32 kProfileCortexM4 = 0x0E000004;

// The plug-in through the host (the build links it into the plug-ins folder
// beside the test program), the program opened and analysed, the store
// emptied: true when all of it worked.
inline bool LoadProfileProgram(const std::string& variant)
{
  const FirmwareVariant* firmware = FindFirmware(variant);
  if (!firmware)
    return false;
  SetCorePluginDialogAllowed(false);
  if (!IsCorePluginLoaded() && LoadCorePluginForCore(kProfileCortexM4) < 0)
    return false;
  if (ElfApi::Load(QString::fromStdString(firmware->Elf())) != 0)
    return false;
  // Instruction starts of an earlier program must not outlive it.
  Core::ClearInstCache();
  Core::AnalyzeProgram();
  ClearDisassemblyCache();
  CodeProfile_Init();
  CodeProfile_Reset();
  return true;
}

// The item named so among the children (the first one), or null.
inline const CodeProfileItem* FindChild(const CodeProfileItem& parent, const QString& name)
{
  for (const auto& child : parent.children)
    if (child->name == name)
      return child.get();
  return nullptr;
}

// The first function item of that name anywhere in the tree, or null.
inline const CodeProfileItem* FindFunction(const CodeProfileItem& item, const QString& name)
{
  if ((item.kind == CPI_FUNCTION || item.kind == CPI_INLINED_FUNCTION) && item.name == name)
    return &item;
  if (item.kind == CPI_FUNCTION || item.kind == CPI_LINE)
    return nullptr;
  for (const auto& child : item.children)
    if (const CodeProfileItem* found = FindFunction(*child, name))
      return found;
  return nullptr;
}

// "name" of each child, one level, joined by "|"; placeholders as "-".
inline QString ChildNames(const CodeProfileItem& item)
{
  QStringList names;
  for (const auto& child : item.children)
    names << (child->kind == CPI_EMPTY ? QStringLiteral("-") : child->name);
  return names.join(QLatin1Char('|'));
}

// Each test loads its program; the engine the harness gives each test is
// gone after it, so the program closes with the test.
class ProfileProgram : public ::testing::Test {
protected:
  void TearDown() override { ElfApi::Close(); }
};

}  // namespace tarsus::test::codeprofile
