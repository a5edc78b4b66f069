// The engine containers: growth, order, the ring buffer, the intrusive list,
// the hash table's chains and insertion order, and the assertion reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/Link.h"
#include "Common/Queue.h"
#include "Common/Singleton.h"
#include "Common/Stack.h"
#include "common/Log.h"

namespace kavex {
namespace {

// Collects the assertion reports written to the Error channel.
class AssertCapture {
public:
    // Only the second sink is routed into mText, with time stamps off, so that reports can be
    // matched by their exact text. The class comment names that sink as the Error channel.
    AssertCapture()
    {
        SetLogTimeStamps(false);
        SetLogSinks(LogSink{}, LogSink{&Write, &mText});
    }
    // Both sinks are reset and time stamps turned back on. This means a capture sees only the
    // reports made while it is alive, so each test creates it just before the call that should
    // report.
    ~AssertCapture()
    {
        SetLogSinks(LogSink{}, LogSink{});
        SetLogTimeStamps(true);
    }
    // The whole report line must match: the prefix, the expression with its exact spacing, and the
    // trailing CRLF.
    bool Saw(const char16_t* expression) const
    {
        return mText.find(std::u16string(u"Assertion Failed : ") + expression + u"\r\n") != std::u16string::npos;
    }
    bool Empty() const { return mText.empty(); }

private:
    // Appends each chunk of text to the string passed as the context. The third argument is
    // ignored.
    static void Write(const char16_t* text, void* context, bool) { *static_cast<std::u16string*>(context) += text; }
    std::u16string mText;
};

// Only capacity changes are recorded. The first Add allocates 16, the 17th grows it to 32, the
// 33rd to 64 and the 65th to 128, which holds all 70 elements.
TEST(Array, GrowsBySixteenThenDoubles)
{
    Array<int> a;
    EXPECT_EQ(a.Capacity(), 0u);
    std::vector<_dword> capacities;
    for (int i = 0; i < 70; ++i) {
        a.Add(i);
        if (capacities.empty() || capacities.back() != a.Capacity())
            capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<_dword>{16, 32, 64, 128}));
    EXPECT_EQ(a.Length(), 70u);
    EXPECT_EQ(a[69], 69);
}

TEST(Array, OrderedAddKeepsTheOrder)
{
    // Ordered arrays insert each value in its sorted place and keep duplicates. IndexOfKey gives
    // the position or -1: 7 sits at index 4 in up, and the first 3 in down (9, 7, 5, 3) is at
    // index 3.
    Array<int> up(ArrayOrder::Ascending);
    Array<int> down(ArrayOrder::Descending);
    for (int v : {5, 1, 9, 3, 7, 3}) {
        up.Add(v);
        down.Add(v);
    }
    EXPECT_EQ(std::vector<int>(up.begin(), up.end()), (std::vector<int>{1, 3, 3, 5, 7, 9}));
    EXPECT_EQ(std::vector<int>(down.begin(), down.end()), (std::vector<int>{9, 7, 5, 3, 3, 1}));
    EXPECT_EQ(up.IndexOfKey(7), 4);
    EXPECT_EQ(up.IndexOfKey(4), -1);
    EXPECT_EQ(down.IndexOfKey(3), 3);

    // Elements ordered by a key of their own; equal keys keep insertion order.
    struct Item {
        int key = 0;
        char tag = 0;
    };
    struct ByKey {
        int operator()(const Item& item) const { return item.key; }
    };
    // ByKey supplies the sort key. Item 'c' has the same key as 'a' but lands after it, so a new
    // element goes behind the equal ones already there.
    Array<Item, ByKey> items(ArrayOrder::Ascending);
    items.Add(Item{2, 'a'});
    items.Add(Item{1, 'b'});
    items.Add(Item{2, 'c'});
    EXPECT_EQ(items[0].tag, 'b');
    EXPECT_EQ(items[1].tag, 'a');
    EXPECT_EQ(items[2].tag, 'c');
    EXPECT_EQ(items.IndexOfKey(1), 0);
}

TEST(Array, RemoveCopyAndBadIndexes)
{
    Array<String> a;
    a.Add(String(u"x"));
    a.Add(String(u"y"));
    a.Add(String(u"z"));
    // RemoveAt shifts the later elements down, so "z" moves from index 2 to index 1.
    a.RemoveAt(1);
    ASSERT_EQ(a.Length(), 2u);
    EXPECT_EQ(a[1].View(), u"z");

    // Changing the copy leaves the source untouched.
    Array<String> copy(a);
    copy[0] = u"changed";
    EXPECT_EQ(a[0].View(), u"x");

    // Reading past the end reports the assertion and yields an empty String. RemoveAt with a bad
    // index leaves the length unchanged, and Clear releases the storage so the capacity drops to
    // 0.
    AssertCapture capture;
    EXPECT_TRUE(a[2].IsEmpty());
    EXPECT_TRUE(capture.Saw(u"IsIndexValid( index )"));
    a.RemoveAt(5);
    EXPECT_EQ(a.Length(), 2u);
    a.Clear();
    EXPECT_EQ(a.Length(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
}

TEST(Queue, GrowingWhileWrappedKeepsTheOrder)
{
    // Sixteen pushes fill the ring. Eight pops move the front to slot 8, and 17..24 then wrap into
    // slots 0..7. Pushing 25 grows the ring to 32, and the popped sequence 9..32 shows the wrapped
    // part was laid out in order.
    Queue<int> q;
    for (int i = 1; i <= 16; ++i)
        q.PushBack(i);
    for (int i = 0; i < 8; ++i)
        q.PopFront();
    for (int i = 17; i <= 24; ++i)
        q.PushBack(i);
    EXPECT_EQ(q.Capacity(), 16u); // the ring is full and wrapped
    q.PushBack(25);
    EXPECT_EQ(q.Capacity(), 32u);
    for (int i = 26; i <= 32; ++i)
        q.PushBack(i);
    std::vector<int> popped;
    while (!q.IsEmpty()) {
        popped.push_back(q.Front());
        q.PopFront();
    }
    std::vector<int> expected;
    for (int i = 9; i <= 32; ++i)
        expected.push_back(i);
    EXPECT_EQ(popped, expected);
}

TEST(Queue, EmptyQueue)
{
    Queue<int> q;
    // PopFront on an empty queue is silent, but Front reports the failed check and returns 0.
    q.PopFront(); // nothing happens
    EXPECT_EQ(q.Length(), 0u);
    AssertCapture capture;
    EXPECT_EQ(q.Front(), 0);
    EXPECT_TRUE(capture.Saw(u"IsIndexValid( mFront )"));
}

TEST(Stack, PushPopTop)
{
    // Seventeen pushes follow the same growth as Array: 16, then 32. After the stack is emptied,
    // Pop does nothing and Top reports "mLength > 0" and returns 0.
    Stack<int> s;
    for (int i = 0; i < 17; ++i)
        s.Push(i);
    EXPECT_EQ(s.Capacity(), 32u);
    EXPECT_EQ(s.Top(), 16);
    s.Pop();
    EXPECT_EQ(s.Top(), 15);
    while (!s.IsEmpty())
        s.Pop();
    s.Pop(); // nothing happens
    AssertCapture capture;
    EXPECT_EQ(s.Top(), 0);
    EXPECT_TRUE(capture.Saw(u"mLength > 0"));
}

// The links live inside each Node through its LinkNode base. The list does not own the nodes; here
// they are stack locals.
struct Node : LinkNode<Node> {
    explicit Node(int v) : value(v) {}
    int value;
};

// Walking both directions catches a missed update of either the next or the previous pointer.
std::vector<int> Values(const Link<Node>& list)
{
    std::vector<int> out;
    for (Node* n = list.Head(); n != nullptr; n = n->NextNode())
        out.push_back(n->value);
    std::vector<int> backwards;
    for (Node* n = list.Tail(); n != nullptr; n = n->PreviousNode())
        backwards.insert(backwards.begin(), n->value);
    EXPECT_EQ(out, backwards); // both directions agree
    return out;
}

TEST(Link, InsertAndRemove)
{
    Node a(1), b(2), c(3), d(4);
    Link<Node> list;
    // Inserting after nullptr puts a at the front of the empty list. Inserting b after a places it
    // ahead of c, which gives 1, 2, 3, and InsertTail then appends d.
    list.InsertAfter(nullptr, &a);
    list.InsertAfter(&a, &c);
    list.InsertAfter(&a, &b);
    list.InsertTail(&d);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.Count(), 4u);

    // Removing a node clears its own links and moves the list's head and tail past it.
    list.Remove(&a);
    list.Remove(&d);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(a.NextNode(), nullptr);
    EXPECT_EQ(d.PreviousNode(), nullptr);
    EXPECT_EQ(list.Head(), &b);
    EXPECT_EQ(list.Tail(), &c);

    list.Remove(&b);
    list.Remove(&c);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0u);

    AssertCapture capture;
    // Null nodes are reported and the list stays unchanged. Saw only confirms that the report text
    // appears at least once.
    list.InsertAfter(nullptr, nullptr);
    list.Remove(nullptr);
    EXPECT_TRUE(capture.Saw(u"node != _null"));
    EXPECT_EQ(list.Count(), 0u);
}

TEST(Hash, FindInsertRemoveAndOrder)
{
    // Iteration follows insertion order, not bucket order. Find returns the first inserted entry
    // among equal keys.
    Hash<String, int> table;
    EXPECT_EQ(table.BucketCount(), 397u);
    EXPECT_EQ(table.Find(u"missing"), nullptr); // before the bucket table exists
    table.Insert(u"Alpha", 1);
    table.Insert(u"beta", 2);
    table.Insert(u"gamma", 3);
    table.Insert(u"beta", 4); // duplicates are not checked

    ASSERT_NE(table.Find(u"Alpha"), nullptr);
    EXPECT_EQ(table.Find(u"Alpha")->mValue, 1);
    EXPECT_EQ(table.Find(u"alpha"), nullptr); // same hash, but keys compare exactly
    EXPECT_EQ(*table.FindValue(u"beta"), 2);  // the first inserted wins

    std::vector<int> order;
    for (auto& entry : table)
        order.push_back(entry.mValue);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // Remove by key drops only the first match, which exposes the later "beta" with value 4. It
    // returns false when the key is absent.
    EXPECT_TRUE(table.Remove(String(u"beta")));
    EXPECT_EQ(*table.FindValue(u"beta"), 4);
    EXPECT_FALSE(table.Remove(String(u"delta")));
    order.clear();
    for (auto& entry : table)
        order.push_back(entry.mValue);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(table.Count(), 3u);

    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.First(), nullptr);
}

TEST(Hash, ChainsAreSortedByHash)
{
    // With one bucket every entry shares a chain, so lookups must walk the
    // sorted chain correctly past smaller hashes.
    Hash<_dword, int> table(1);
    // All six entries share one chain. Find(10) returns the entry with value 1, the first of the
    // two 10s. 25 misses between hashes and 60 misses past the end.
    const _dword keys[] = {50, 10, 30, 10, 20, 40};
    for (int i = 0; i < 6; ++i)
        table.Insert(keys[i], i);
    for (_dword key : {10u, 20u, 30u, 40u, 50u})
        ASSERT_NE(table.Find(key), nullptr) << key;
    EXPECT_EQ(table.Find(10)->mValue, 1);
    EXPECT_EQ(table.Find(25), nullptr);
    EXPECT_EQ(table.Find(60), nullptr);
    // Removing by entry pointer drops exactly that entry. The other 10 (value 3) remains, and
    // insertion order skips only the removed one.
    table.Remove(table.Find(10));
    EXPECT_EQ(table.Find(10)->mValue, 3);

    std::vector<_dword> insertion;
    for (auto& entry : table)
        insertion.push_back(entry.mKey);
    EXPECT_EQ(insertion, (std::vector<_dword>{50, 30, 10, 20, 40}));
}

TEST(Hash, ZeroBucketsIsReportedAndStillWorks)
{
    // Zero buckets trips the "divisor > 0" check, yet Insert and FindValue still work afterwards.
    AssertCapture capture;
    Hash<String, int> table(0);
    EXPECT_TRUE(capture.Saw(u"divisor > 0"));
    table.Insert(u"k", 5);
    EXPECT_EQ(*table.FindValue(u"k"), 5);
}

// The Singleton base registers the instance it belongs to while that instance is alive. Instance()
// returns null when none is registered.
struct Registry : Singleton<Registry> {
    int value = 0;
};

TEST(Singleton, OneInstanceAtATime)
{
    EXPECT_EQ(Registry::Instance(), nullptr);
    {
        Registry first;
        EXPECT_EQ(Registry::Instance(), &first);
        {
            AssertCapture capture;
            // A second instance made while first exists is reported and does not replace it. Its
            // destruction leaves first registered, and only first's destruction clears the
            // registration.
            Registry second;
            EXPECT_TRUE(capture.Saw(u"sSingleton == _null"));
            EXPECT_EQ(Registry::Instance(), &first);
        }
        EXPECT_EQ(Registry::Instance(), &first); // the second one's end leaves the first registered
    }
    EXPECT_EQ(Registry::Instance(), nullptr);
}

} // namespace
} // namespace kavex
