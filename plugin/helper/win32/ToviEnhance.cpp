// The enhancement helper: a process of its own beside the plug-in in which the
// external enhancement library runs, so that a library that faults, overflows
// its stack or hangs ends this process (or is ended by the plug-in) and never
// the imaging host. It serves the plug-in's requests until told to close or
// until the plug-in's process ends.

#include <cstring>
#include <memory>
#include <string>
#include <windows.h>

#include "platform/DirectEnhancementLibrary.h"
#include "platform/win32/EnhancementChannel.h"
#include "platform/win32/OwnedHandle.h"

namespace {

namespace channel = platform::enhancement_channel;

// A fault of the library ends the process at once, with its code, and without
// the system's crash dialog or debugger.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

class Helper {
public:
    explicit Helper(channel::ControlBlock& control) : control_(control) {}

    // True when the request was done; otherwise the control block says why not.
    bool Serve() {
        switch (control_.command) {
        case channel::kLoad:
            return Load();
        case channel::kInit:
            return library_ && library_->Init(reinterpret_cast<void*>(
                                   static_cast<std::uintptr_t>(control_.window)));
        case channel::kProcess:
            return Process();
        case channel::kClose:
            if (library_)
                library_->Close();
            library_.reset();
            return true;
        default:
            return Fail("an unknown request");
        }
    }

    void CloseLibrary() {
        if (library_)
            library_->Close();
    }

private:
    bool Load() {
        std::string failure;
        library_ =
            platform::DirectEnhancementLibrary::Load(channel::TextOf(control_.text), failure);
        if (!library_)
            return Fail(failure);
        const platform::EnhancementFunctions found = library_->Functions();
        control_.functions = (found.init ? channel::kInitBit : 0) |
                             (found.processPreview ? channel::kPreviewBit : 0) |
                             (found.processImage ? channel::kProcessBit : 0) |
                             (found.close ? channel::kCloseBit : 0);
        return true;
    }

    bool Process() {
        if (!library_ || control_.width == 0 || control_.height == 0)
            return Fail("no library or no image");
        const std::size_t bytes = channel::ImageBytes(control_.width, control_.height);
        platform::OwnedHandle mapping(::OpenFileMappingA(
            FILE_MAP_READ | FILE_MAP_WRITE, FALSE, channel::TextOf(control_.imageMapping).c_str()));
        platform::MappedView view =
            mapping ? platform::MappedView(mapping.Get(), bytes) : platform::MappedView();
        auto* shared = static_cast<std::uint16_t*>(view.Get());
        if (shared == nullptr)
            return Fail("the image's shared memory could not be opened");
        const std::size_t pitch = platform::Samples16::PitchOf(control_.width);
        const platform::SamplesView source{control_.width, control_.height, control_.xPpm,
                                           control_.yPpm,  shared,          pitch};
        platform::Samples16 result;
        if (!library_->ProcessImage(source, control_.third, control_.fourth, result))
            return Fail(library_->Failure());
        std::memcpy(shared + pitch * control_.height, result.samples.data(),
                    result.samples.size() * sizeof(std::uint16_t));
        return true;
    }

    bool Fail(const std::string& failure) {
        channel::CopyText(control_.text, failure);
        return false;
    }

    channel::ControlBlock& control_;
    std::unique_ptr<platform::DirectEnhancementLibrary> library_;
};

} // namespace

int main(int argc, char** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(&EndOnFault);
    // What the library needs is looked for beside it and in the system, never
    // in the host's current directory.
    ::SetDllDirectoryA("");
    if (argc != 2)
        return 2;
    const std::string prefix = argv[1];
    platform::OwnedHandle mapping(::OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE,
                                                     channel::ControlName(prefix).c_str()));
    platform::OwnedHandle request(
        ::OpenEventA(SYNCHRONIZE, FALSE, channel::RequestName(prefix).c_str()));
    platform::OwnedHandle reply(
        ::OpenEventA(EVENT_MODIFY_STATE, FALSE, channel::ReplyName(prefix).c_str()));
    platform::MappedView view =
        mapping ? platform::MappedView(mapping.Get(), sizeof(channel::ControlBlock))
                : platform::MappedView();
    auto* control = static_cast<channel::ControlBlock*>(view.Get());
    if (control == nullptr || !request || !reply)
        return 3;
    platform::OwnedHandle plugIn(::OpenProcess(SYNCHRONIZE, FALSE, control->plugInProcessId));
    Helper helper(*control);
    for (;;) {
        const HANDLE waits[] = {request.Get(), plugIn.Get()};
        if (::WaitForMultipleObjects(plugIn ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            helper.CloseLibrary(); // the plug-in's process has ended
            return 0;
        }
        const std::uint32_t command = control->command;
        control->reply = helper.Serve() ? channel::kDone : channel::kFailed;
        ::SetEvent(reply.Get());
        if (command == channel::kClose)
            return 0;
    }
}
