// Other threads ask the store while this thread, as the GUI thread,
// loads and closes programs again and again: every answer comes from one
// whole program or from an empty store. Also run under ThreadSanitizer.
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/Firmware.h"
#include "tests/support/QtMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace tarsus::test {
namespace {

// One query of some kind at an address, or on the names the programs share.
void AskTheStore(std::mt19937& random, std::atomic<int>& answers)
{
  const U32 address = std::uniform_int_distribution<U32>(0, 0x1000)(random) & ~1u;
  switch (std::uniform_int_distribution<int>(0, 13)(random)) {
  case 0:
    answers += ElfApi::GetFuncAtAddr(address, false) != 0;
    break;
  case 1:
    ElfApi::GetSrcLoc(address);
    break;
  case 2:
    ElfApi::SetScopeAddr(address);
    ElfApi::GetScopeLocals(true);
    break;
  case 3:
    ElfApi::GetSymName(ElfApi::GetFuncAtAddr(address, true), 2);
    break;
  case 4:
    ElfApi::GetAddrsOfSrcLoc(ElfApi::GetExactSrcLoc(address));
    break;
  case 5:
    ElfApi::LineHasCode(ElfApi::GetSrcLoc(address));
    break;
  case 6:
    ElfApi::FindSymsByName("g_tick", true, true, true, true, true);
    break;
  case 7:
    ElfApi::ParseLocation("main.c:45", nullptr);
    break;
  case 8:
    ElfApi::FindSymsAtAddr(address, true, true, true);
    break;
  case 9:
    ElfApi::GetSymsAtSrcLoc(ElfApi::GetSrcLoc(address));
    break;
  case 10:
    ElfApi::GetMacroValue("DEMO_MIX_CONSTANT");
    break;
  case 11:
    ElfApi::GetSrcFilePaths();
    break;
  case 12:
    ElfApi::GetNextMappedAddr(address);
    break;
  default: {
    // One consistent state across several queries under one hold of the lock.
    SymbolStoreLocker lock;
    const ELF_SYM_HANDLE main = ElfApi::GetMainFunc();
    if (main) {
      EXPECT_EQ(ElfApi::GetSymName(main, 0), "main");
    }
  }
  }
}

TEST(StoreThreads, QueriesWhileProgramsLoadAndClose)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* a = FindFirmware("demo_O0_d5");
  const FirmwareVariant* b = FindFirmware("demo_O2_d4");
  ASSERT_TRUE(a && b);
  const QtMessageHandler previous = qInstallMessageHandler(DropDebugMessages);
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t)
    askers.emplace_back([&, t] {
      std::mt19937 random(7 + t);
      while (!stop)
        AskTheStore(random, answers);
    });
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(ElfApi::Load(QString::fromStdString((round % 2 ? b : a)->Elf())), 0);
    std::this_thread::yield();
    ElfApi::Close();
  }
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(a->Elf())), 0);
  // Let the askers see a loaded program at least once.
  while (answers == 0)
    std::this_thread::yield();
  stop = true;
  for (std::thread& t : askers)
    t.join();
  ElfApi::Close();
  qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace tarsus::test
