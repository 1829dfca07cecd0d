// The handles of a step's data objects: every one added is found until it is removed, however
// many the step holds, and nothing else is ever taken for one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zuv/data/data_state.h"

namespace {

struct Item {
  int value;
};

TEST(DataHandles, EachAddedItemIsFoundUntilRemovedAtEverySize) {
  zuv::Owned<Item> owned;
  std::vector<Item *> added;
  const Item outsider{-1};
  for (int n = 1; n <= 20; ++n) {
    added.push_back(owned.add(std::make_unique<Item>(Item{n})));
    for (Item *item : added) ASSERT_EQ(item, owned.find(item)) << n << " held";
    EXPECT_EQ(nullptr, owned.find(&outsider)) << n << " held";
    EXPECT_EQ(nullptr, owned.find(nullptr)) << n << " held";
  }
  // Removed from the middle, down to none again.
  while (!added.empty()) {
    Item *gone = added[added.size() / 2];
    owned.remove(gone);
    added.erase(added.begin() + static_cast<long>(added.size() / 2));
    EXPECT_EQ(nullptr, owned.find(gone)) << added.size() << " left";
    for (Item *item : added) ASSERT_EQ(item, owned.find(item)) << added.size() << " left";
  }
  EXPECT_TRUE(owned.all().empty());
}

}  // namespace
