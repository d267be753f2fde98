/*
 * Runs an enhancement library inside a separate helper process and drives it over a shared control
 * block and two named events, so a crash or hang in the library ends only the helper.
 * LoadEnhancementLibrary builds a HelperProcessLibrary, whose Start creates the channel, launches
 * the helper with the name prefix on its command line and has it load the library. Each later
 * operation is a Call: fields are written into the control block, the request event is set, and
 * the reply event, the helper's end or a time bound decides the outcome. Any failure leaves its
 * text in Failure(), and Close or the destructor's Abandon releases everything.
 */
#include "platform/EnhancementLibrary.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>
#include <windows.h>

#include "platform/DynamicLibrary.h"
#include "platform/win32/EnhancementChannel.h"
#include "platform/win32/OwnedHandle.h"

namespace platform {

namespace channel = enhancement_channel;

namespace {

// Unique in the session, so that no other process's objects are taken for ours.
std::string UniquePrefix() {
    // Process id, a per-process counter and the tick count together keep two libraries of one
    // process, and runs of different processes, from sharing object names.
    static std::atomic<unsigned> sessions{0};
    return "Local\\ToviEnhance." + std::to_string(::GetCurrentProcessId()) + "." +
           std::to_string(++sessions) + "." + std::to_string(::GetTickCount());
}

std::string EndCode(DWORD code) {
    char text[16];
    // Every code is shown as eight hex digits, and three well-known exception codes also get a
    // name.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    switch (code) {
    case 0xC0000005:
        return std::string(text) + " (an access violation)";
    case 0xC00000FD:
        return std::string(text) + " (a stack overflow)";
    case 0xC000001D:
        return std::string(text) + " (an illegal instruction)";
    default:
        return text;
    }
}

// A new mapping of that name; none when the name is taken already.
OwnedHandle CreateMapping(const std::string& name, std::size_t bytes) {
    // CreateFileMapping takes the size as high and low 32-bit halves.
    const auto size = static_cast<unsigned long long>(bytes);
    OwnedHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                             static_cast<DWORD>(size >> 32),
                                             static_cast<DWORD>(size), name.c_str()));
    // An object that already exists belongs to someone else; returning empty lets this OwnedHandle
    // close the handle.
    if (mapping && ::GetLastError() == ERROR_ALREADY_EXISTS)
        return {};
    return mapping;
}

OwnedHandle CreateEvent(const std::string& name) {
    // Auto-reset and initially unset, so each SetEvent releases one wait and then resets itself.
    OwnedHandle event(::CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
    if (event && ::GetLastError() == ERROR_ALREADY_EXISTS)
        return {};
    return event;
}

// The library in the helper process "ToviEnhance.exe" beside the plug-in.
class HelperProcessLibrary : public EnhancementLibrary {
public:
    explicit HelperProcessLibrary(const EnhancementBounds& bounds)
        : bounds_(bounds), prefix_(UniquePrefix()) {}
    ~HelperProcessLibrary() override { Abandon(); }
    HelperProcessLibrary(const HelperProcessLibrary&) = delete;
    HelperProcessLibrary& operator=(const HelperProcessLibrary&) = delete;

    bool Start(const std::string& libraryPath);
    EnhancementFunctions Functions() const override { return functions_; }
    bool Init(void* window) override;
    bool ProcessImage(const SamplesView& source, int third, int fourth, Samples16& result) override;
    bool Close() override;
    std::string Failure() const override { return failure_; }
    void Abandon() override;

private:
    bool CreateChannel();
    bool StartHelper();
    bool Call(std::uint32_t command, unsigned bound);
    bool Failed(const std::string& failure);
    void Release();

    EnhancementBounds bounds_;
    std::string prefix_;
    OwnedHandle mapping_, request_, reply_, process_;
    MappedView view_;
    channel::ControlBlock* control_ = nullptr;
    EnhancementFunctions functions_;
    std::string failure_;
    unsigned images_ = 0;
};

bool HelperProcessLibrary::Start(const std::string& libraryPath) {
    if (!CreateChannel())
        return Failed("no channel to the helper process");
    if (!StartHelper())
        return false;
    channel::CopyText(control_->text, libraryPath);
    // Loading gets the longer start-up bound; on success the helper reports which entry points the
    // library has as bits of functions.
    if (!Call(channel::kLoad, bounds_.startMilliseconds))
        return false;
    const std::uint32_t bits = control_->functions;
    functions_ = {(bits & channel::kInitBit) != 0, (bits & channel::kPreviewBit) != 0,
                  (bits & channel::kProcessBit) != 0, (bits & channel::kCloseBit) != 0};
    return true;
}

bool HelperProcessLibrary::CreateChannel() {
    mapping_ = CreateMapping(channel::ControlName(prefix_), sizeof(channel::ControlBlock));
    request_ = CreateEvent(channel::RequestName(prefix_));
    reply_ = CreateEvent(channel::ReplyName(prefix_));
    if (!mapping_ || !request_ || !reply_)
        return false;
    view_ = MappedView(mapping_.Get(), sizeof(channel::ControlBlock));
    control_ = static_cast<channel::ControlBlock*>(view_.Get());
    if (control_ == nullptr)
        return false;
    // Zeroed so that no field holds leftover bytes when the helper first reads the block.
    std::memset(control_, 0, sizeof *control_);
    control_->plugInProcessId = ::GetCurrentProcessId();
    return true;
}

bool HelperProcessLibrary::StartHelper() {
    const std::string helper = ModuleDirectory() + "\\" + channel::kHelperFileName;
    // The helper is told the channel only through the prefix, the single argument after its quoted
    // path.
    const std::string commandLine = "\"" + helper + "\" " + prefix_;
    // CreateProcessA may write to its command line, so it gets a modifiable, terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(helper.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &started))
        return Failed("the helper process " + helper + " could not be started (error " +
                      std::to_string(::GetLastError()) + ")");
    ::CloseHandle(started.hThread);
    // The thread handle is not needed; the process handle is kept so Call can also wait for the
    // helper's end.
    process_ = OwnedHandle(started.hProcess);
    return true;
}

// The request, then its reply, the helper's end or the bound, whichever comes first.
bool HelperProcessLibrary::Call(std::uint32_t command, unsigned bound) {
    if (!process_)
        return Failed("the helper process has ended");
    control_->command = command;
    // Preset to failure, so a reply event signalled without the helper setting reply still counts
    // as failing.
    control_->reply = channel::kFailed;
    if (command != channel::kLoad)
        control_->text[0] = 0; // the failure's place
    ::SetEvent(request_.Get());
    const HANDLE waits[] = {reply_.Get(), process_.Get()};
    // When both are signalled, WaitForMultipleObjects reports the lower index, so a reply wins
    // over the process's end.
    const DWORD waited = ::WaitForMultipleObjects(2, waits, FALSE, bound);
    if (waited == WAIT_OBJECT_0) {
        if (control_->reply == channel::kDone)
            return true;
        return Failed(channel::TextOf(control_->text));
    }
    if (waited == WAIT_OBJECT_0 + 1) {
        DWORD code = 0;
        ::GetExitCodeProcess(process_.Get(), &code);
        // With process_ reset, every later Call fails at once without signalling the helper.
        process_.Reset();
        return Failed("the library ended its process with " + EndCode(code));
    }
    ::TerminateProcess(process_.Get(), 1);
    // Reached on a timeout or a failed wait: the helper was killed just above, and resetting makes
    // the next Call fail at once.
    process_.Reset();
    return Failed(waited == WAIT_TIMEOUT
                      ? "the library did not return within " + std::to_string(bound) + " ms"
                      : "the wait for the library failed");
}

bool HelperProcessLibrary::Failed(const std::string& failure) {
    failure_ = failure;
    return false;
}

bool HelperProcessLibrary::Init(void* window) {
    // The window travels as an integer in a 64-bit field, so the block has the same layout in
    // 32-bit and 64-bit builds.
    control_->window = reinterpret_cast<std::uintptr_t>(window);
    return Call(channel::kInit, bounds_.callMilliseconds);
}

bool HelperProcessLibrary::ProcessImage(const SamplesView& source, int third, int fourth,
                                        Samples16& result) {
    const std::size_t pitch = Samples16::PitchOf(source.width);
    // Source and result halves share one mapping; example: width 3, height 2 rounds the width to 4
    // samples, giving 2*4*2*2 = 32 bytes.
    const std::size_t bytes = channel::ImageBytes(source.width, source.height);
    // A fresh name for each image, since CreateMapping refuses a name that is already in use.
    const std::string name = prefix_ + ".image." + std::to_string(++images_);
    OwnedHandle mapping = CreateMapping(name, bytes);
    MappedView view = mapping ? MappedView(mapping.Get(), bytes) : MappedView();
    auto* shared = static_cast<std::uint16_t*>(view.Get());
    if (shared == nullptr)
        return Failed("no shared memory for the image");
    for (std::uint32_t row = 0; row < source.height; ++row)
        std::memcpy(shared + row * pitch, source.pixels + row * source.stride,
                    2 * std::size_t{source.width});
    control_->width = source.width;
    control_->height = source.height;
    control_->xPpm = source.xPpm;
    control_->yPpm = source.yPpm;
    control_->third = third;
    control_->fourth = fourth;
    channel::CopyText(control_->imageMapping, name);
    if (!Call(channel::kProcess, bounds_.callMilliseconds))
        return false;
    result.width = source.width;
    result.height = source.height;
    result.xPpm = source.xPpm;
    result.yPpm = source.yPpm;
    // The result starts right after the source's pitch*height samples; the mapping and its view
    // are released when this function returns, after the copy.
    result.samples.assign(shared + pitch * source.height, shared + 2 * pitch * source.height);
    return true;
}

bool HelperProcessLibrary::Close() {
    const bool closed = Call(channel::kClose, bounds_.callMilliseconds);
    // Skipped when the call already lost the helper; otherwise it gets callMilliseconds to exit
    // after closing the library, and is killed if it has not.
    if (process_ &&
        ::WaitForSingleObject(process_.Get(), bounds_.callMilliseconds) != WAIT_OBJECT_0)
        ::TerminateProcess(process_.Get(), 1);
    Release();
    return closed;
}

// Asks the helper to close the library and end, waiting for nothing.
void HelperProcessLibrary::Abandon() {
    // Skipped after Close, because Release has already reset process_; the request is sent without
    // waiting, and the handles are closed right after.
    if (process_ && control_ != nullptr) {
        control_->command = channel::kClose;
        ::SetEvent(request_.Get());
    }
    Release();
}

void HelperProcessLibrary::Release() {
    process_.Reset();
    // control_ is cleared before its view is unmapped, so no pointer into the mapping outlives it.
    control_ = nullptr;
    view_ = MappedView();
    mapping_.Reset();
    request_.Reset();
    reply_.Reset();
}

} // namespace

std::unique_ptr<EnhancementLibrary> LoadEnhancementLibrary(const std::string& path,
                                                           const EnhancementBounds& bounds,
                                                           std::string& failure) {
    auto library = std::make_unique<HelperProcessLibrary>(bounds);
    if (library->Start(path))
        return library;
    // The failed library is destroyed on return, and its destructor's Abandon asks a started
    // helper to end.
    failure = library->Failure();
    return nullptr;
}

} // namespace platform
