/*
 * Implements the portable window system on Win32: classes whose messages go to portable
 * procedures, hidden windows, posting and sending, a message pump, and timers paced by the clock
 * port. Every class registered here uses PortWindowProcedure, which looks up the class's portable
 * procedure in the Registry by its lower-cased class name. PostData parks a data block in the
 * Registry and posts the block's address in a carrier message. The window procedure takes the
 * block back and hands the procedure the original message with a pointer to the bytes. Timer
 * callbacks sit in a table keyed by window and id, read by the system timer procedure, and
 * destroying a window drops its entries from both tables.
 */
#include "platform/WindowSystem.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/win32/ThisModule.h"

namespace platform {

namespace {

HWND ToWindow(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// Win32 class names compare without regard to case, so keys are lower-cased in place with
// CharLowerBuffA; "Probe" and "PROBE" share one entry.
std::string ClassKey(std::string name) {
    ::CharLowerBuffA(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

// A message with a block of data, posted as the carrier message and handed to
// the procedure as the message it stands for.
struct Carried {
    // The target window, kept so DropFor can free the blocks meant for a destroyed window.
    HWND window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::vector<std::uint8_t> data;
};

// The portable procedures behind the classes this module registered, and the
// data blocks still on their way.
class Registry {
public:
    void SetProcedure(const std::string& className, WindowProcedure procedure) {
        std::lock_guard<std::mutex> lock(mutex_);
        procedures_[ClassKey(className)] = procedure;
    }
    // Returns null when the window's class has no procedure recorded through SetProcedure, which
    // sends its messages to DefWindowProcA.
    WindowProcedure ProcedureOf(HWND window) {
        char name[256] = {};
        ::GetClassNameA(window, name, sizeof name);
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = procedures_.find(ClassKey(name));
        return found == procedures_.end() ? nullptr : found->second;
    }
    // The block's own address is its key and travels as the carrier message's lParam. The registry
    // owns the block until Take hands it back.
    Carried* Keep(std::unique_ptr<Carried> carried) {
        std::lock_guard<std::mutex> lock(mutex_);
        Carried* address = carried.get();
        carried_[address] = std::move(carried);
        return address;
    }
    // Null for an address that is not one of ours.
    std::unique_ptr<Carried> Take(LPARAM address) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = carried_.find(reinterpret_cast<Carried*>(address));
        if (found == carried_.end())
            return nullptr;
        std::unique_ptr<Carried> carried = std::move(found->second);
        carried_.erase(found);
        return carried;
    }
    // A destroyed window's messages are gone with it.
    void DropFor(HWND window) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(carried_,
                      [window](const auto& entry) { return entry.second->window == window; });
    }

private:
    std::mutex mutex_;
    std::map<std::string, WindowProcedure> procedures_;
    std::map<Carried*, std::unique_ptr<Carried>> carried_;
};

// The registry is created once and never destroyed, so window procedures and timers that run
// during process exit still find it.
Registry& Classes() {
    static auto* registry = new Registry();
    return *registry;
}

UINT CarrierMessage() {
    // The message id is registered once per process. The same string gives the same id in every
    // process, outside the range of fixed message numbers.
    static const UINT message = ::RegisterWindowMessageA("ToviUSBII carried message");
    return message;
}

// The window procedure of every class registered here: it passes the message
// on to the class's portable procedure.
LRESULT CALLBACK PortWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowProcedure procedure = Classes().ProcedureOf(window);
    // Windows of classes not registered through this module get default handling.
    if (procedure == nullptr)
        return ::DefWindowProcA(window, message, wParam, lParam);
    auto handle = reinterpret_cast<WindowHandle>(window);
    // A carrier message whose block is still held becomes the message it stands for, with lParam
    // pointing at the bytes, and the block is freed when the call returns. When Take finds
    // nothing, as after DropFor, the carrier message itself goes to the procedure with its raw
    // lParam.
    if (message == CarrierMessage()) {
        if (std::unique_ptr<Carried> carried = Classes().Take(lParam))
            return procedure(handle, carried->message, carried->wParam,
                             reinterpret_cast<std::intptr_t>(carried->data.data()));
    }
    return procedure(handle, message, wParam, lParam);
}

// The callbacks of the port's timers by window and id, for the system's timer procedure.
class Timers {
public:
    // A timer's callback and its pacing; period and due are both in clock-port milliseconds.
    struct Entry {
        TimerCallback callback = nullptr;
        void* context = nullptr;
        unsigned period = 0;
        std::uint64_t due = 0; // on the clock port
    };
    void Set(HWND window, UINT_PTR id, Entry entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[{window, id}] = entry;
    }
    void Drop(HWND window, UINT_PTR id) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.erase({window, id});
    }
    void DropFor(HWND window) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(entries_,
                      [window](const auto& entry) { return entry.first.first == window; });
    }
    // The timer's entry when it has come due on the clock port, with its next due time set.
    std::optional<Entry> TakeDue(HWND window, UINT_PTR id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find({window, id});
        const std::uint64_t now = CurrentClock().Milliseconds();
        if (found == entries_.end() || now < found->second.due)
            return std::nullopt;
        found->second.due = now + std::max(found->second.period, 1u);
        return found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<HWND, UINT_PTR>, Entry> entries_;
};

Timers& PortTimers() {
    static auto* timers = new Timers();
    return *timers;
}

// The system timer fires as often as the clock port's period takes in real
// time; the callback runs when the period has passed on the clock port.
void CALLBACK PortTimerProcedure(HWND window, UINT, UINT_PTR id, DWORD) {
    // The callback runs outside the Timers lock, so it may start or stop timers itself.
    if (std::optional<Timers::Entry> entry = PortTimers().TakeDue(window, id))
        entry->callback(entry->context);
}

bool IsDialogWindow(HWND window) {
    char name[16] = {};
    // "#32770" is the system dialog class. A 16-byte buffer holds it, and any longer name, cut
    // short, fails the comparison.
    return ::GetClassNameA(window, name, sizeof name) != 0 && std::strcmp(name, "#32770") == 0;
}

bool IsForDialog(MSG& message) {
    // Keys are checked against the top-level dialog, so a message for a control inside it still
    // reaches the dialog manager. IsDialogMessageA dispatches the message itself when it returns
    // true.
    HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    return root != nullptr && IsDialogWindow(root) && ::IsDialogMessageA(root, &message);
}

class Win32WindowSystem : public WindowSystem {
public:
    // Returns 0 on success or the GetLastError code. When the error is kClassAlreadyExists, the
    // portable procedure is still recorded and that code is returned.
    std::uint32_t RegisterWindowClass(const std::string& name, WindowProcedure procedure) override {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = PortWindowProcedure;
        windowClass.hInstance = ThisModule();
        windowClass.lpszClassName = name.c_str();
        bool registered = ::RegisterClassExA(&windowClass) != 0;
        std::uint32_t error = registered ? 0 : ::GetLastError();
        if (registered || error == kClassAlreadyExists)
            Classes().SetProcedure(name, procedure);
        return error;
    }

    bool UnregisterWindowClass(const std::string& name) override {
        return ::UnregisterClassA(name.c_str(), ThisModule()) != 0;
    }

    WindowHandle CreateHiddenWindow(const std::string& className, std::uint32_t& error) override {
        // A zero-sized popup without WS_VISIBLE is never shown; it only receives messages and
        // timers. error is left untouched on success.
        HWND window = ::CreateWindowExA(0, className.c_str(), nullptr, WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, nullptr, nullptr);
        if (window == nullptr)
            error = ::GetLastError();
        return reinterpret_cast<WindowHandle>(window);
    }

    bool DestroyHiddenWindow(WindowHandle window) override {
        bool destroyed = ::DestroyWindow(ToWindow(window)) != 0;
        // The tables are cleared only after DestroyWindow succeeds, because a window that still
        // exists can still receive its carried messages and timer ticks.
        if (destroyed) {
            Classes().DropFor(ToWindow(window));
            PortTimers().DropFor(ToWindow(window));
        }
        return destroyed;
    }

    MessageResult DefaultProcedure(WindowHandle window, std::uint32_t message,
                                   std::uintptr_t wParam, std::intptr_t lParam) override {
        return ::DefWindowProcA(ToWindow(window), message, wParam, lParam);
    }

    bool Post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        return ::PostMessageA(ToWindow(window), message, wParam, lParam) != 0;
    }

    bool PostData(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::vector<std::uint8_t> data) override {
        HWND target = ToWindow(window);
        Carried* carried = Classes().Keep(
            std::make_unique<Carried>(Carried{target, message, wParam, std::move(data)}));
        // When the post fails, the block is taken back and freed here rather than left waiting in
        // the registry.
        if (::PostMessageA(target, CarrierMessage(), 0, reinterpret_cast<LPARAM>(carried)) != 0)
            return true;
        Classes().Take(reinterpret_cast<LPARAM>(carried));
        return false;
    }

    bool Send(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        HWND target = ToWindow(window);
        // SendMessageA's result is discarded; true only says the window existed when checked.
        if (!::IsWindow(target))
            return false;
        ::SendMessageA(target, message, wParam, lParam);
        return true;
    }

    // Drains the calling thread's queue without blocking and returns how many messages were
    // handled, dialog messages included. WM_QUIT goes to HoldQuit, is not counted, and ends the
    // loop with any later messages left queued.
    std::size_t DispatchPending() override {
        std::size_t dispatched = 0;
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                HoldQuit(static_cast<int>(message.wParam));
                break;
            }
            // Keys for a dialog (Esc, Tab, Enter) go through its dialog manager.
            if (!IsForDialog(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
            ++dispatched;
        }
        return dispatched;
    }

    bool WaitForMessages(unsigned timeoutMilliseconds) override {
        const DWORD timeout = timeoutMilliseconds == kWaitForever ? INFINITE : timeoutMilliseconds;
        // MWMO_INPUTAVAILABLE also wakes for input that was already queued but seen by an earlier
        // peek. With no handles, WAIT_OBJECT_0 means a message arrived; a timeout returns false.
        const DWORD woken =
            ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_FAILED)
            ::Sleep(1); // never a busy loop around a failing wait
        return woken == WAIT_OBJECT_0;
    }

    std::function<void()> Waker() override {
        // The id of the asking thread is captured, so the returned function may run on any thread
        // and wakes that thread's WaitForMessages with a WM_NULL.
        return [thread = ::GetCurrentThreadId()] { ::PostThreadMessageA(thread, WM_NULL, 0, 0); };
    }

    void PostQuit(int exitCode) override { ::PostQuitMessage(exitCode); }

    bool StartTimer(WindowHandle window, std::uintptr_t id, unsigned periodMilliseconds,
                    TimerCallback callback, void* context) override {
        HWND target = ToWindow(window);
        // SetTimer delivers ticks on the window's own thread, so only the thread that owns the
        // window may start a timer here.
        if (callback == nullptr ||
            ::GetWindowThreadProcessId(target, nullptr) != ::GetCurrentThreadId())
            return false;
        Clock& clock = CurrentClock();
        PortTimers().Set(
            target, id,
            {callback, context, periodMilliseconds, clock.Milliseconds() + periodMilliseconds});
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
            clock.RealTimeOf(periodMilliseconds));
        // The real-time period is clamped to at least 1 and at most 0x7FFFFFFF milliseconds to fit
        // a UINT; a real period of 0 becomes 1.
        const UINT elapse =
            static_cast<UINT>(std::clamp<std::int64_t>(real.count(), 1, 0x7FFFFFFF));
        // Starting again with the same window and id replaces both the table entry and the system
        // timer.
        if (::SetTimer(target, id, elapse, &PortTimerProcedure) != 0)
            return true;
        PortTimers().Drop(target, id);
        return false;
    }

    void StopTimer(WindowHandle window, std::uintptr_t id) override {
        ::KillTimer(ToWindow(window), id);
        // Stopping a timer that does not exist is harmless, because both calls find nothing.
        PortTimers().Drop(ToWindow(window), id);
    }
};

} // namespace

WindowSystem& SystemWindowSystem() {
    // The window system is never destroyed, like the tables it uses.
    static auto* windows = new Win32WindowSystem();
    return *windows;
}

} // namespace platform
