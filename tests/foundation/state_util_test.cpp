/*
 * Walks one CStateUtil through adding, removing and replacing bits, each check relying on the
 * calls before it.
 */
#include "foundation/state_util.h"

#include <gtest/gtest.h>

namespace {

struct Flags final : CStateUtil {
  int word() const { return m_state; }
};

TEST(StateUtil, SetAddRemoveHas) {
  Flags f;
  EXPECT_EQ(f.word(), 0);
  EXPECT_TRUE(f.Has(0)) << "no bits asked: always true";

  f.Add(2);
  EXPECT_TRUE(f.Has(2));
  EXPECT_FALSE(f.Has(3)) << "every asked bit must be set";

  f.Remove(1 | 8);
  EXPECT_EQ(f.word(), 2) << "removing bits that are not set changes nothing";

  // The word becomes 2 | 1 | 0x40 = 0x43, which contains both 3 and 0x41.
  f.Add(1 | 0x40);
  EXPECT_TRUE(f.Has(3));
  EXPECT_TRUE(f.Has(0x41));

  f.Set(0);
  EXPECT_EQ(f.word(), 0);
  EXPECT_TRUE(f.Has(0));
  EXPECT_FALSE(f.Has(1));
}

}  // namespace
