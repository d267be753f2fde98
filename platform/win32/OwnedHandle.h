/*
 * Move-only owners that close a Win32 kernel handle or unmap a file-mapping view when destroyed or
 * replaced; a moved-from owner holds nothing and frees nothing.
 */
#pragma once

#include <utility>
#include <windows.h>

namespace platform {

// A kernel object handle, closed with its owner; null when there is none.
class OwnedHandle {
public:
    OwnedHandle() = default;
    // INVALID_HANDLE_VALUE and null both become null, so operator bool covers both failure
    // conventions of the API.
    explicit OwnedHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            // The old handle is closed before the other's is taken, and a self-move changes
            // nothing.
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset() {
        if (handle_ != nullptr)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// A view of a file mapping, unmapped with its owner.
class MappedView {
public:
    MappedView() = default;
    // A read-write view from offset 0; when mapping fails the view stays null, which Get and
    // operator bool report.
    MappedView(HANDLE mapping, std::size_t bytes)
        : address_(::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes)) {}
    ~MappedView() {
        if (address_ != nullptr)
            ::UnmapViewOfFile(address_);
    }
    MappedView(MappedView&& other) noexcept : address_(std::exchange(other.address_, nullptr)) {}
    MappedView& operator=(MappedView&& other) noexcept {
        // Swapping hands the old view to the other object, which unmaps it when it is destroyed.
        std::swap(address_, other.address_);
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    void* Get() const { return address_; }
    explicit operator bool() const { return address_ != nullptr; }

private:
    void* address_ = nullptr;
};

} // namespace platform
