// PointerMap: a small open-addressing map keyed by addresses.
//
// The class records answer every property access of the binding through
// one of these, so a lookup is a multiply, a mask and usually one compare.
// Null is not a valid key.
#pragma once

#include <cstdint>
#include <vector>

namespace kavex {

template <typename Value>
class PointerMap {
public:
    Value* Find(const void* key) {
        if (mSlots.empty() || key == nullptr) {
            return nullptr;
        }
        size_t mask = mSlots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (mSlots[i].key == key) {
                return &mSlots[i].value;
            }
            if (mSlots[i].key == nullptr) {
                return nullptr;
            }
        }
    }

    // The value under the key, inserted (value-initialised) when missing.
    Value& operator[](const void* key) {
        if (Value* found = Find(key)) {
            return *found;
        }
        if ((mCount + 1) * 2 > mSlots.size()) {
            Grow();
        }
        Slot& slot = Place(key);
        ++mCount;
        return slot.value;
    }

    // Removes the key's entry; returns whether there was one. The entries
    // after it in its probe run move back, so no lookup ever crosses a hole.
    bool Erase(const void* key) {
        if (mSlots.empty() || key == nullptr) {
            return false;
        }
        size_t mask = mSlots.size() - 1;
        size_t hole = Hash(key) & mask;
        while (mSlots[hole].key != key) {
            if (mSlots[hole].key == nullptr) {
                return false;
            }
            hole = (hole + 1) & mask;
        }
        for (size_t next = (hole + 1) & mask; mSlots[next].key != nullptr; next = (next + 1) & mask) {
            size_t home = Hash(mSlots[next].key) & mask;
            // An entry stays when its home lies cyclically in (hole, next].
            bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!stays) {
                mSlots[hole] = mSlots[next];
                hole = next;
            }
        }
        mSlots[hole] = Slot();
        --mCount;
        return true;
    }

    size_t Count() const { return mCount; }

private:
    struct Slot {
        const void* key = nullptr;
        Value value{};
    };

    static size_t Hash(const void* key) {
        // Addresses are aligned; the multiply spreads the significant bits.
        return static_cast<size_t>((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> 32);
    }

    Slot& Place(const void* key) {
        size_t mask = mSlots.size() - 1;
        size_t i = Hash(key) & mask;
        while (mSlots[i].key != nullptr) {
            i = (i + 1) & mask;
        }
        mSlots[i].key = key;
        return mSlots[i];
    }

    void Grow() {
        std::vector<Slot> old = std::move(mSlots);
        mSlots.assign(old.empty() ? 16 : old.size() * 2, Slot());
        for (Slot& slot : old) {
            if (slot.key != nullptr) {
                Place(slot.key).value = slot.value;
            }
        }
    }

    std::vector<Slot> mSlots;
    size_t mCount = 0;
};

} // namespace kavex
