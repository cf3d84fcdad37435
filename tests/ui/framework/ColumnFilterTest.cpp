// The column filter record: how typed text becomes a filter.
#include "ui/framework/ColumnFilter.h"
#include "ui/framework/TableModel.h"

#include <gtest/gtest.h>

TEST(ColumnFilterTest, TextInNumericColumnReadsAsRange)
{
  const ColumnFilter f(QStringLiteral("10-20"), COLUMN_FLAG_NUMERIC | COLUMN_FLAG_DEC, 10);
  EXPECT_EQ(f.Type, COLUMN_FILTER_RANGE);
  EXPECT_EQ(f.Min, 10.0);
  EXPECT_EQ(f.Max, 20.0);
}
