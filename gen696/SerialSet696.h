// A set of serial numbers asked whether it holds one: a flag per number when they run close
// together from 0, else the numbers sorted and searched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class SerialSet696 {
public:
    explicit SerialSet696(const std::vector<int32_t>& serials) : SerialSet696(serials, [](int32_t s) { return s; }) {}
    // The numbers `serialOf` gives of the items, taken without a table of them in between.
    template <class Items, class SerialOf>
    SerialSet696(const Items& items, SerialOf serialOf) {
        int32_t low = INT32_MAX;
        int32_t high = INT32_MIN;
        size_t count = 0;
        for (const auto& item : items) {
            const int32_t s = serialOf(item);
            low = std::min(low, s);
            high = std::max(high, s);
            ++count;
        }
        if (count > 0 && low >= 0 && static_cast<uint64_t>(high) <= 4 * count + kSpare) {
            flags_.assign(static_cast<size_t>(high) + 1, 0);
            for (const auto& item : items) flags_[static_cast<size_t>(serialOf(item))] = 1;
            return;
        }
        sorted_.reserve(count);
        for (const auto& item : items) sorted_.push_back(serialOf(item));
        std::sort(sorted_.begin(), sorted_.end());
    }

    bool Has(int32_t serial) const {
        if (!flags_.empty()) return serial >= 0 && static_cast<size_t>(serial) < flags_.size() && flags_[static_cast<size_t>(serial)];
        return std::binary_search(sorted_.begin(), sorted_.end(), serial);
    }

private:
    static constexpr uint64_t kSpare = 1 << 16;
    std::vector<uint8_t> flags_;
    std::vector<int32_t> sorted_;
};
