// The own stack use of a function: the deepest point that the stack-pointer
// changes of its instructions reach, asked of the core support module.
#include "plugins/include/CorePluginApi.h"
#include "symbols/store/OwnStackUsage.h"
#include "symbols/store/StoreServices.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

struct Inst {
  U32 address;
  int length;
  I32 spChange;
  bool starts = true;  // the module knows an instruction starts here
};

// A core module with an instruction cache (which may leave some
// instructions out), a plug-in that decodes the rest, and data rows.
class FakeCore : public ElfApi::CoreServices {
public:
  std::map<U32, Inst> cached;
  std::map<U32, Inst> decoded;
  std::set<U32> data;

  bool IsInstAddr(U32 a) const override
  {
    if (data.count(a))
      return false;
    auto it = cached.find(a);
    if (it != cached.end())
      return it->second.starts;
    it = decoded.find(a);
    return it != decoded.end() && it->second.starts;
  }
  int GetCachedInstInfo(U32 a, CORE_INST_INFO* out) const override
  {
    auto it = cached.find(a);
    if (it == cached.end())
      return -1;
    out->length = it->second.length;
    out->spChange = static_cast<U32>(it->second.spChange);
    return out->length > 0 ? 0 : -1;
  }
  int AnalyzeInst(U32 a, CORE_INST_INFO* out) const override
  {
    auto it = decoded.find(a);
    if (it == decoded.end())
      return 1;
    out->length = it->second.length;
    out->spChange = static_cast<U32>(it->second.spChange);
    return 0;
  }
};

struct Case {
  const char* name;
  std::vector<Inst> cached;
  std::vector<Inst> decoded;   // known only to the plug-in
  std::vector<U32> data;
  U32 start;
  U32 end;
  U32 expected;
};

class OwnStackUsage : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override
  {
    for (const Inst& i : GetParam().cached)
      core_.cached[i.address] = i;
    for (const Inst& i : GetParam().decoded)
      core_.decoded[i.address] = i;
    core_.data.insert(GetParam().data.begin(), GetParam().data.end());
    ElfApi::SetCoreServices(&core_);
  }
  void TearDown() override { ElfApi::SetCoreServices(nullptr); }

  FakeCore core_;
};

TEST_P(OwnStackUsage, FollowsTheStackPointer)
{
  EXPECT_EQ(GetOwnStackUsage(GetParam().start, GetParam().end), GetParam().expected) << GetParam().name;
}

const U32 F = 0x1000;

INSTANTIATE_TEST_SUITE_P(
  Functions, OwnStackUsage,
  ::testing::Values(
    Case{"push 8, push 16, pop 24", {{F, 2, -8}, {F + 2, 4, -16}, {F + 6, 2, 24}}, {}, {}, F, F + 8, 24},
    Case{"only pops", {{F, 2, 8}, {F + 2, 2, 16}}, {}, {}, F, F + 4, 0},
    Case{"push, pop, smaller push", {{F, 2, -16}, {F + 2, 2, 16}, {F + 4, 2, -8}}, {}, {}, F, F + 6, 16},
    // A literal word after the return whose bytes would decode as a push.
    Case{"literal pool skipped", {{F, 2, -8}, {F + 2, 2, 8}, {F + 4, 2, -64}}, {}, {F + 4}, F, F + 8, 8},
    Case{"size 0", {{F, 2, -8}}, {}, {}, F, F, 0},
    // The second half of a 32-bit instruction holds no instruction.
    Case{"middle of a wide instruction", {{F, 4, -8}}, {{F + 2, 2, -100, false}}, {}, F, F + 4, 8},
    Case{"plug-in decodes what the cache lacks", {{F, 2, -8}}, {{F + 2, 2, -32}}, {}, F, F + 4, 40},
    Case{"Thumb bit of the start", {{F, 2, -8}}, {}, {}, F + 1, F + 2, 8},
    Case{"end not above the aligned start", {{F, 2, -8}}, {}, {}, F + 1, F, 0}));

TEST(OwnStackUsageWithoutCore, IsZero)
{
  ElfApi::SetCoreServices(nullptr);
  EXPECT_EQ(GetOwnStackUsage(0x1000, 0x1100), 0u);
}

}  // namespace
