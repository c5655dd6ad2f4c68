#include "plugin/StateParameterIds.h"

#include <gtest/gtest.h>

TEST(StateParameterIds, HoldsTheSeventyOneSavedParametersInOrder)
{
    const auto& ids = getStateParameterIds();

    ASSERT_EQ(ids.size(), 71);
    EXPECT_EQ(ids[0], "wd_wide");
    EXPECT_EQ(ids[54], "tight_on");
    // The dry twins follow the fixed part in the order of their "in_" originals.
    EXPECT_EQ(ids[23], "dry_gain");
    EXPECT_EQ(ids[55], "dry_gain");
    EXPECT_EQ(ids[56], "dry_hp");
    EXPECT_EQ(ids[57], "dry_lp");
    EXPECT_EQ(ids[70], "dry_lp_shelf");
    EXPECT_FALSE(ids.contains("auto_gain"));
    EXPECT_TRUE(ids.contains("dry_eq_on"));
    EXPECT_EQ(&ids, &getStateParameterIds());
}
