#pragma once

#include <atomic>
#include <mutex>
#include <string>

// A value the UI thread writes and the capture worker reads: atomic, yet
// copied with the state it belongs to (the copy takes the current value).
template <typename T> class SharedValue {
public:
    SharedValue(T value = T{}) : value_(value) {}
    SharedValue(const SharedValue& other) : value_(other.value_.load()) {}
    SharedValue& operator=(const SharedValue& other) {
        value_.store(other.value_.load());
        return *this;
    }
    SharedValue& operator=(T value) {
        value_.store(value);
        return *this;
    }
    operator T() const { return value_.load(); }
    // Sets the value and returns the one before, in one step.
    T Exchange(T value) { return value_.exchange(value); }

private:
    std::atomic<T> value_;
};

using SharedFlag = SharedValue<int>;

// A text the host sets on the UI thread while the capture worker may read it.
class SharedText {
public:
    SharedText() = default;
    SharedText(const SharedText& other) : text_(other) {}
    SharedText& operator=(const SharedText& other) { return *this = std::string(other); }
    SharedText& operator=(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.swap(text);
        return *this;
    }
    operator std::string() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};
