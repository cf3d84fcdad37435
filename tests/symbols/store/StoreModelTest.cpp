// Source locations, the line key, the store's lock and closing an empty or
// filled store.
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <thread>

namespace {

TEST(SrcLoc, FileIdIgnoresLetterCase)
{
  // The empty path has id 0, yet StatesAndOrder expects file 0 with a line to be usable, so 0 does
  // not mark a missing file.
  EXPECT_EQ(CSrcLoc::FileIdOfPath(""), 0u);
  EXPECT_EQ(CSrcLoc::FileIdOfPath("src/Main.c"), CSrcLoc::FileIdOfPath("SRC/main.C"));
  EXPECT_NE(CSrcLoc::FileIdOfPath("src/main.c"), CSrcLoc::FileIdOfPath("src/main.h"));
}

TEST(SrcLoc, StatesAndOrder)
{
  EXPECT_TRUE(CSrcLoc().IsEmpty());
  EXPECT_FALSE(CSrcLoc().IsUsable());
  // File id 0xFFFFFFFF makes a location invalid even with a line set, while a default-built one is
  // empty. Neither is usable.
  EXPECT_TRUE(CSrcLoc(0xFFFFFFFF, 3).IsInvalid());
  EXPECT_FALSE(CSrcLoc(0xFFFFFFFF, 3).IsUsable());
  EXPECT_TRUE(CSrcLoc(0, 3).IsUsable());
  QSrcLocs list = {{9, 5, 2}, {1, 5, 2}, {3, 4, 7}, {2, 5, 1}};
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (QSrcLocs{{3, 4, 7}, {2, 5, 1}, {1, 5, 2}, {9, 5, 2}}));
}

TEST(SrcLoc, LineKeyComparesFileAndLineOnly)
{
  QMultiHash<CSrcLineKey, U32> table;
  table.insert(CSrcLineKey(CSrcLoc(7, 5, 1)), 0x100);
  table.insert(CSrcLineKey(CSrcLoc(7, 5, 9)), 0x104);
  table.insert(CSrcLineKey(CSrcLoc(7, 0, 0)), 0x108);
  EXPECT_EQ(table.uniqueKeys().size(), 2);
  EXPECT_EQ(table.values(CSrcLineKey(7, 5)).size(), 2);
  EXPECT_EQ(table.values(CSrcLineKey(7, 0)), QList<U32>{0x108});
  // (16 + 713) * 31 + 42 = 22641. Column 3 takes no part, because keys that compare equal must
  // hash alike.
  EXPECT_EQ(qHash(CSrcLineKey(CSrcLoc(0x10, 42, 3))), (0x10u + 713u) * 31u + 42u);
}

TEST(SymbolStoreLock, IsRecursiveAndExcludesOtherThreads)
{
  SymbolStoreLocker outer;
  SymbolStoreLocker inner;
  bool otherGotIt = true;
  // The lock is recursive, so an attempt on this thread would succeed; it has to come from another
  // one. join() returns before the flag is read.
  std::thread([&] {
    otherGotIt = SymbolStoreLock().try_lock();
    if (otherGotIt)
      SymbolStoreLock().unlock();
  }).join();
  EXPECT_FALSE(otherGotIt);
}

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList debugLines;

void RecordDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
  debugLines << text;
}

TEST(StoreClose, EmptiesEveryTableAndKeepsTheLanguage)
{
  {
    SymbolStoreLocker lock;
    ElfApi::Store.SrcLanguage = 2;
    ElfApi::Store.IsProgramLoaded = true;
    ElfApi::Store.ProgramLowAddr = 0x1000;
    ElfApi::Store.AddrToSrcLocs.insert(0x1000, CSrcLoc(1, 2));
    ElfApi::Store.FuncIntervals.push_back({0x1000, 0x100E, 1});
    ElfApi::Store.FuncTree = ElfApi::BuildStoreTree(ElfApi::Store.FuncIntervals);
    ElfApi::Store.MacroTable.insert("DEBUG", "1");
    ElfApi::Store.ScopeFunc = 5;
  }
  debugLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(RecordDebug);
  ElfApi::Close();
  ElfApi::Close();  // on an empty store too
  qInstallMessageHandler(previous);

  SymbolStoreLocker lock;
  EXPECT_FALSE(ElfApi::Store.IsProgramLoaded);
  EXPECT_EQ(ElfApi::Store.SrcLanguage, 2u);
  // The bounds reset to an inverted pair, so the first std::min and std::max of a later load take
  // that load's addresses.
  EXPECT_EQ(ElfApi::Store.ProgramLowAddr, 0xFFFFFFFFu);
  EXPECT_EQ(ElfApi::Store.ProgramHighAddr, 0u);
  EXPECT_EQ(ElfApi::Store.ScopeFunc, 0u);
  EXPECT_TRUE(ElfApi::Store.AddrToSrcLocs.isEmpty());
  EXPECT_TRUE(ElfApi::Store.FuncIntervals.empty());
  EXPECT_TRUE(ElfApi::Store.FuncTree.IsEmpty());
  EXPECT_TRUE(ElfApi::Store.MacroTable.isEmpty());
  // Each Close() logs two lines, hence the step of two below. ASSERT ends the test before a
  // shorter list could be indexed.
  ASSERT_EQ(debugLines.size(), 4);
  for (int i = 0; i < 4; i += 2) {
    EXPECT_TRUE(debugLines[i].startsWith("ELF_Close() after ms: ")) << debugLines[i].toStdString();
    EXPECT_TRUE(debugLines[i + 1].startsWith("ELF-API Wrapper deinitialized after ms: "))
        << debugLines[i + 1].toStdString();
  }
}

}  // namespace
