// The archive's key map against a plain model: keys in the order of adding,
// a key held twice found by its first record, removal of first records, and
// many removals and re-additions (which sweep the dead records out).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "storage/ArchiveKeyMap.h"

namespace kavex {
namespace {

Digest Key(_dword i) {
    // Keys that share their first word: the tag alone must not decide.
    return Digest{i % 7, i * 2654435761u, i, 0};
}

std::vector<Digest> Order(const ArchiveKeyMap& map) {
    std::vector<Digest> keys;
    map.ForEach([&](const Digest& key) { keys.push_back(key); });
    return keys;
}

TEST(ArchiveKeyMapTest, BehavesLikeAnOrderedListOfRecords) {
    ArchiveKeyMap map;
    map.Reserve(100);
    // The model: records in order of adding, each (key, entry).
    std::vector<std::pair<Digest, _dword>> model;
    auto find = [&](const Digest& key) -> int64_t {
        for (const auto& [k, entry] : model)
            if (k == key) return entry;
        return -1;
    };
    auto removeFirst = [&](const Digest& key) {
        auto it = std::find_if(model.begin(), model.end(), [&](const auto& r) { return r.first == key; });
        if (it == model.end()) return false;
        model.erase(it);
        return true;
    };
    _dword entry = 0;
    for (int round = 0; round < 3; ++round) {
        for (_dword i = 0; i < 6000; ++i) {
            map.Add(Key(i), entry);
            model.emplace_back(Key(i), entry++);
            // Every tenth key is held twice.
            if (i % 10 == 0) {
                map.Add(Key(i), entry);
                model.emplace_back(Key(i), entry++);
            }
        }
        for (_dword i = 0; i < 6000; i += 3) EXPECT_EQ(map.RemoveFirst(Key(i)), removeFirst(Key(i))) << i;
        EXPECT_FALSE(map.RemoveFirst(Key(999999)));
        ASSERT_EQ(map.Size(), model.size());
        for (_dword i = 0; i < 6000; ++i) ASSERT_EQ(map.Find(Key(i)), find(Key(i))) << round << " " << i;
        std::vector<Digest> expected;
        for (const auto& record : model) expected.push_back(record.first);
        ASSERT_TRUE(Order(map) == expected) << round;
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(Key(1)), -1);
}

// An open appends every key first and lays the index over them at the end;
// the map must then answer as if each had been added, and go on working.
TEST(ArchiveKeyMapTest, KeysAppendedThenIndexedMatchKeysAdded) {
    for (const _dword count : {0u, 1u, 50u, 20000u}) {
        ArchiveKeyMap appended, added;
        appended.ReserveRecords(count + count / 10);
        for (_dword i = 0; i < count; ++i) {
            appended.Append(Key(i), i);
            added.Add(Key(i), i);
            if (i % 10 == 0) {
                appended.Append(Key(i), count + i);
                added.Add(Key(i), count + i);
            }
        }
        appended.IndexAppended();
        ASSERT_EQ(appended.Size(), added.Size()) << count;
        ASSERT_TRUE(Order(appended) == Order(added)) << count;
        for (_dword i = 0; i < count; ++i) ASSERT_EQ(appended.Find(Key(i)), _dword(i)) << count << " " << i;
        // The second record of a key held twice comes forward once the first
        // is removed, and later additions land behind the appended ones.
        for (_dword i = 0; i < count; i += 10) {
            ASSERT_TRUE(appended.RemoveFirst(Key(i)));
            EXPECT_EQ(appended.Find(Key(i)), int64_t(count + i));
        }
        appended.Add(Key(count + 1), 7);
        EXPECT_EQ(appended.Find(Key(count + 1)), 7);
        EXPECT_EQ(Order(appended).back(), Key(count + 1));
    }
}

} // namespace
} // namespace kavex
