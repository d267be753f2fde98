#pragma once

#include <memory>
#include <mutex>

// A channel's open handle, replaced or taken from any thread. A request keeps
// its own reference, so a handle taken away closes when the last request
// using it has ended.
template <typename Handle> class ChannelSlot {
public:
    void Set(std::shared_ptr<Handle> handle) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handle_.swap(handle);
        }
        // The old handle is released here, outside the lock.
    }
    std::shared_ptr<Handle> Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return handle_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Handle> handle_;
};
