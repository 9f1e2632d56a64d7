/*
 * Checks who owns an element of the intrusive list at each moment, by having elements log their
 * own destruction. Elements enter as unique_ptr through append, leave alive through remove, and
 * die with clear, with the list or by a direct delete. The log vector is declared before the lists
 * in each test, because elements write to it while a list is being destroyed.
 */
#include "animhost/storage/owning_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zarp::animhost;

namespace {

// Records its value in the log when it dies, so the log shows both which elements were destroyed
// and in what order.
struct Item : ListNode {
    Item(int v, std::vector<int>* log) : value(v), destroyed(log) {}
    ~Item() override { destroyed->push_back(value); }
    int value;
    std::vector<int>* destroyed;
};

std::vector<int> Values(OwningList<Item>& list) {
    std::vector<int> values;
    for (Item& item : list) values.push_back(item.value);
    return values;
}

TEST(OwningList, AppendsInOrderAndReportsEnds) {
    std::vector<int> destroyed;
    OwningList<Item> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.count(), 0u);
    for (int v : {1, 2, 3}) list.append(std::make_unique<Item>(v, &destroyed));
    EXPECT_EQ(Values(list), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(list.first()->value, 1);
    EXPECT_EQ(list.last()->value, 3);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_TRUE(destroyed.empty());
}

TEST(OwningList, RemoveHandsBackWithoutDestroying) {
    std::vector<int> destroyed;
    OwningList<Item> list;
    for (int v : {1, 2, 3}) list.append(std::make_unique<Item>(v, &destroyed));
    // Element 2 now belongs to the caller and is unlinked, with nothing logged as destroyed.
    std::unique_ptr<Item> middle = list.remove(*std::next(list.begin()));
    EXPECT_TRUE(destroyed.empty());
    EXPECT_FALSE(middle->isLinked());
    EXPECT_EQ(Values(list), (std::vector<int> {1, 3}));
    // A removed element can be put back, at the end.
    list.append(std::move(middle));
    EXPECT_EQ(Values(list), (std::vector<int> {1, 3, 2}));
}

TEST(OwningList, DestroyingAnElementUnlinksIt) {
    std::vector<int> destroyed;
    OwningList<Item> list;
    for (int v : {1, 2, 3}) list.append(std::make_unique<Item>(v, &destroyed));
    // Deleting through the raw pointer is allowed here: the element unlinks itself as it dies, so
    // the list neither reaches it nor deletes it again.
    delete list.first();
    EXPECT_EQ(destroyed, (std::vector<int> {1}));
    EXPECT_EQ(Values(list), (std::vector<int> {2, 3}));
    EXPECT_EQ(list.count(), 2u);
}

TEST(OwningList, ClearAndDestructionDestroyEveryElement) {
    std::vector<int> destroyed;
    {
        OwningList<Item> list;
        for (int v : {1, 2}) list.append(std::make_unique<Item>(v, &destroyed));
        list.clear();
        EXPECT_EQ(destroyed, (std::vector<int> {1, 2}));
        EXPECT_TRUE(list.empty());
        // The list can be filled again after clear. Leaving the scope then destroys 3 and 4, front
        // to back.
        for (int v : {3, 4}) list.append(std::make_unique<Item>(v, &destroyed));
    }
    EXPECT_EQ(destroyed, (std::vector<int> {1, 2, 3, 4}));
}

TEST(OwningList, AppendingMovesAnElementOutOfItsOldList) {
    std::vector<int> destroyed;
    OwningList<Item> a;
    OwningList<Item> b;
    a.append(std::make_unique<Item>(1, &destroyed));
    a.append(std::make_unique<Item>(2, &destroyed));
    // Ownership passes through the unique_ptr that remove returns, so the element is never in both
    // lists. The list must not be empty when first() is dereferenced.
    b.append(a.remove(*a.first()));
    EXPECT_EQ(Values(a), (std::vector<int> {2}));
    EXPECT_EQ(Values(b), (std::vector<int> {1}));
}

}  // namespace
