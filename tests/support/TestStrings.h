// Engine strings in the form test assertions compare and print well.
#pragma once

#include <string>
#include <vector>

#include "Common/Array.h"
#include "common/String.h"

namespace kavex::test {

// The items of a split as standard strings.
inline std::vector<std::u16string> Items(const Array<String>& items) {
    std::vector<std::u16string> out;
    for (const String& item : items) out.emplace_back(item.View());
    return out;
}

} // namespace kavex::test
