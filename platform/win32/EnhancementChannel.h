#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// What the plug-in and its enhancement helper process share: a control block
// in a named file mapping, a request and a reply event, and for each image a
// mapping that holds the source and, after it, the result. Both sides are
// built together, so the layout is this file's and nobody else's.
namespace platform::enhancement_channel {

constexpr char kHelperFileName[] = "ToviEnhance.exe";

enum Command : std::uint32_t { kLoad = 1, kInit = 2, kProcess = 3, kClose = 4 };
enum Reply : std::uint32_t { kDone = 0, kFailed = 1 };
constexpr std::uint32_t kInitBit = 1, kPreviewBit = 2, kProcessBit = 4, kCloseBit = 8;

struct ControlBlock {
    std::uint32_t command;
    std::uint32_t reply;
    std::uint32_t functions;
    std::uint32_t plugInProcessId;
    std::uint64_t window;
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t xPpm;
    std::int32_t yPpm;
    std::int32_t third;
    std::int32_t fourth;
    char imageMapping[128];
    // The library's path with kLoad; what failed with kFailed.
    char text[1024];
};

inline std::string ControlName(const std::string& prefix) {
    return prefix + ".control";
}
inline std::string RequestName(const std::string& prefix) {
    return prefix + ".request";
}
inline std::string ReplyName(const std::string& prefix) {
    return prefix + ".reply";
}

// Texts of the control block, cut to fit and always terminated.
template <std::size_t N> void CopyText(char (&to)[N], const std::string& text) {
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(to, text.data(), length);
    to[length] = 0;
}

template <std::size_t N> std::string TextOf(const char (&from)[N]) {
    return std::string(from, strnlen(from, N));
}

// Source then result, each of the rows at the bitmaps' pitch.
inline std::size_t ImageBytes(std::uint32_t width, std::uint32_t height) {
    return 2 * ((std::size_t{width} + 1) / 2 * 2) * height * 2;
}

} // namespace platform::enhancement_channel
