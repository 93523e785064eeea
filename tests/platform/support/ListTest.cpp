#include <List.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

void* item(int i)
{
	static int slots[1000];
	return &slots[i];
}

} // namespace

TEST(ListTest, ItemAtOutsideTheListIsNull)
{
	BList list(5);
	EXPECT_EQ(list.ItemAt(0), nullptr);
	EXPECT_EQ(list.ItemAt(-1), nullptr);
	ASSERT_TRUE(list.AddItem(item(0)));
	ASSERT_TRUE(list.AddItem(item(1)));
	for (int32 index : {-1000, -1, 2, 3, 1000})
		EXPECT_EQ(list.ItemAt(index), nullptr) << index;
	EXPECT_EQ(list.ItemAt(1), item(1));
	EXPECT_EQ(list.RemoveItem(static_cast<int32>(-1)), nullptr);
	EXPECT_EQ(list.RemoveItem(static_cast<int32>(2)), nullptr);
	EXPECT_FALSE(list.AddItem(item(2), 3));
	EXPECT_FALSE(list.AddItem(item(2), -1));
	EXPECT_EQ(list.CountItems(), 2);
}

TEST(ListTest, GrowsPastManyBlocksKeepingOrder)
{
	for (int32 blockSize : {1, 5, 20, 0, -3}) {
		BList list(blockSize);
		for (int i = 0; i < 1000; i++)
			ASSERT_TRUE(list.AddItem(item(i)));
		ASSERT_EQ(list.CountItems(), 1000);
		for (int i = 0; i < 1000; i++)
			ASSERT_EQ(list.ItemAt(i), item(i)) << "block " << blockSize << " index " << i;
	}
}

TEST(ListTest, InsertRemoveAndSearch)
{
	BList list(2);
	ASSERT_TRUE(list.AddItem(item(1)));
	ASSERT_TRUE(list.AddItem(item(3)));
	ASSERT_TRUE(list.AddItem(item(0), 0));
	ASSERT_TRUE(list.AddItem(item(2), 2));
	ASSERT_TRUE(list.AddItem(item(4), 4));
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(list.ItemAt(i), item(i));
	EXPECT_EQ(list.IndexOf(item(3)), 3);
	EXPECT_EQ(list.IndexOf(item(9)), -1);
	EXPECT_TRUE(list.HasItem(item(4)));

	EXPECT_EQ(list.RemoveItem(static_cast<int32>(0)), item(0));
	EXPECT_TRUE(list.RemoveItem(item(3)));
	EXPECT_FALSE(list.RemoveItem(item(3)));
	std::vector<void*> left(list.Items(), list.Items() + list.CountItems());
	EXPECT_EQ(left, (std::vector<void*>{item(1), item(2), item(4)}));

	BList copy(list);
	list.MakeEmpty();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(copy.CountItems(), 3);
	EXPECT_EQ(copy.ItemAt(2), item(4));
}
