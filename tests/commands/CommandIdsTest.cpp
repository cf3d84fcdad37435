// Every named command id against its record: the name is the record's action
// object without its prefix, and the list covers each record once, in order.
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace {

struct NamedId {
  int id;
  const char* name;
  int index;  // the number the list gives
};

const std::vector<NamedId>& NamedIds()
{
  static const std::vector<NamedId> ids = {
#define COMMAND_ID_ROW(name, index) {k##name, #name, index},
    COMMAND_ID_LIST(COMMAND_ID_ROW)
#undef COMMAND_ID_ROW
  };
  return ids;
}

}  // namespace

TEST(CommandIds, EachNamedIdsRecordCarriesItsActionName)
{
  for (const NamedId& named : NamedIds()) {
    const COMMAND_INFO record = GetCommandRecord(named.id);
    EXPECT_EQ(record.Index, U32(named.id)) << named.name;
    EXPECT_EQ(record.ActionName, QStringLiteral("action") + QLatin1String(named.name)) << "id " << named.id;
  }
}

TEST(CommandIds, TheListNamesEveryRecordOnceInIndexOrder)
{
  ASSERT_EQ(NamedIds().size(), size_t(COMMAND_COUNT));
  for (size_t i = 0; i < NamedIds().size(); ++i) {
    EXPECT_EQ(NamedIds()[i].index, int(i)) << NamedIds()[i].name;
    EXPECT_EQ(NamedIds()[i].id, int(i)) << NamedIds()[i].name;
  }
}
