// Data addresses and first addresses of source lines, and the byte order of
// the loaded program, on the firmware.
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "tests/symbols/store/StoreTestSupport.h"


namespace tarsus::test {
namespace {

using ElfApi::Store;

TEST(SymbolPlaces, DataAndFirstAddressesOfLines)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : FirmwareVariants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    SymbolStoreLocker lock;
    // Literal pools and tables the core module marks as data are data, also
    // where the line table maps them.
    int data = 0;
    for (const TestProgram::Region& r : store.Core().Program().Regions())
      if (r.data) {
        for (U64 a = r.start; a < r.end; a += 2, ++data)
          EXPECT_EQ(ElfApi::ClassifyAddr(a), 1) << std::hex << a;
      }
    EXPECT_GT(data, 0);
    // Of a line's addresses the lowest starts it; the others do not.
    int first = 0, later = 0;
    for (U32 a : Store.MappedAddrs) {
      if (store.Core().IsData(a))
        continue;
      const CSrcLoc newest = Store.AddrToSrcLocs.value(a);
      const QList<U32> addresses = Store.SrcLocToAddrs.values(CSrcLineKey(newest));
      const bool lowest = *std::min_element(addresses.begin(), addresses.end()) == a;
      EXPECT_EQ(ElfApi::ClassifyAddr(a), lowest ? 0 : -1) << std::hex << a;
      (lowest ? first : later) += 1;
    }
    EXPECT_GT(first, 10);
    EXPECT_GT(later, 10);
    EXPECT_EQ(ElfApi::GetByteOrder(), v.bigEndian ? 1 : 0);
  }
  EXPECT_EQ(ElfApi::GetByteOrder(), 2);
}

}  // namespace
}  // namespace tarsus::test
