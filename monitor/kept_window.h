// The values a run keeps for its views: the newest ones, oldest first, in one contiguous
// array that reads like a vector. Dropping the oldest is O(1) amortised: the dropped
// front is only skipped, and moved out once it is an eighth as long as what is kept.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

template <class T>
class KeptWindow {
public:
    void push_back(const T& value) { items_.push_back(value); }
    // Drops the oldest value; nothing when empty.
    void drop_front() {
        if (empty()) return;
        ++head_;
        // Once the dead front is an eighth of what is kept (and never for a handful), one
        // move of the kept values: eight moves per drop on average, and the array never
        // reaches far past what it keeps, so its memory stays as it was once full.
        if (head_ >= 64 && 8 * head_ >= size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }
    // Room for n values kept while the dropped ones are still skipped: no allocation
    // once a window of n is full.
    void reserve(std::size_t n) { items_.reserve(n + n / 8 + 65); }

    std::size_t size() const { return items_.size() - head_; }
    bool empty() const { return size() == 0; }
    const T* data() const { return items_.data() + head_; }
    const T* begin() const { return data(); }
    const T* end() const { return items_.data() + items_.size(); }
    const T& operator[](std::size_t i) const { return items_[head_ + i]; }
    const T& front() const { return items_[head_]; }
    const T& back() const { return items_.back(); }
    std::vector<T> to_vector() const { return {begin(), end()}; }

    using value_type = T;
    using const_iterator = const T*;
    using iterator = const T*;

    friend bool operator==(const KeptWindow& a, const std::vector<T>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::vector<T> items_;
    std::size_t head_ = 0;  // items_[0..head_) are dropped
};
