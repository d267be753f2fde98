/*
 * Stands in for the capture window without a display. Create registers a window class on the
 * window-system port and makes a hidden window. The window's procedure finds this view through a
 * locked table keyed by window handle, then passes end messages, status lines, scripted presses
 * and destruction on to the events given to Create. Every call that would change the screen writes
 * into the shared record under record_->Update instead. The script's Cancel presses are posted one
 * at a time, each when its afterLine is due, and are run by whatever message loop serves the
 * thread. Create must come before StartTimer, which calls through windows_.
 */
#include "plugin/ui/headless/HeadlessCaptureView.h"

#include <map>
#include <mutex>

namespace ui {

namespace {

// A press of Cancel by the script: wParam 1 with a modifier held.
constexpr std::uint32_t kPressMessage = 0x8002;
const char* const kClassName = "ToviHeadlessCaptureDialog";

// The views behind the hidden windows, for the class's window procedure.
class ViewsByWindow {
public:
    // Replaces any view already stored for the same handle.
    void Add(platform::WindowHandle window, HeadlessCaptureView* view) {
        std::lock_guard<std::mutex> lock(mutex_);
        views_[window] = view;
    }
    void Remove(platform::WindowHandle window) {
        std::lock_guard<std::mutex> lock(mutex_);
        views_.erase(window);
    }
    HeadlessCaptureView* Find(platform::WindowHandle window) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = views_.find(window);
        return found == views_.end() ? nullptr : found->second;
    }

private:
    // Mutable so the const Find can lock; Add, Remove and Find are serialised against each other.
    mutable std::mutex mutex_;
    std::map<platform::WindowHandle, HeadlessCaptureView*> views_;
};

// No view outlives the module, so the table may go when the module unloads.
ViewsByWindow& Views() {
    // A function-local static, built on the first call; since C++11 that first construction is
    // thread-safe.
    static ViewsByWindow views;
    return views;
}

// Matches substrings, not whole lines: afterLine "done" is due once any recorded line such as
// "Scan done" exists.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

HeadlessCaptureView::HeadlessCaptureView(std::shared_ptr<Script> script,
                                         std::shared_ptr<Record> record)
    : ScriptedView(std::move(script), std::move(record)) {}

HeadlessCaptureView::~HeadlessCaptureView() {
    // Without this the table would keep a pointer to a destroyed view for its still-live window.
    Destroy();
}

bool HeadlessCaptureView::Create(void* parent, CaptureDialogEvents& events) {
    // One view owns at most one window at a time.
    if (failCreate_ || IsWindow())
        return false;
    windows_ = platform::CurrentWindowSystem();
    std::uint32_t error = windows_->RegisterWindowClass(kClassName, &Procedure);
    // A second view registering the same class gets kClassAlreadyExists, which counts as success.
    if (error != 0 && error != platform::kClassAlreadyExists)
        return false;
    platform::WindowHandle window = windows_->CreateHiddenWindow(kClassName, error);
    if (window == 0)
        return false;
    // events_ is set before the table entry, so any message Procedure routes to this view finds it
    // ready. Messages sent during CreateHiddenWindow find no view and go to the default procedure.
    events_ = &events;
    pressPending_ = false;
    Views().Add(window, this);
    window_ = window;
    record_->Update([parent, window](CaptureDialogRecord& record) {
        record.created = true;
        record.parent = parent;
        record.window = window;
    });
    // Lines that OnOpening adds go through AddStatusLine, which already schedules with window_
    // set.
    events.OnOpening();
    // An action with an empty afterLine is posted now and runs once a message loop serves the
    // thread.
    ScheduleDueAction();
    return true;
}

void HeadlessCaptureView::Show() {
    record_->Update([](CaptureDialogRecord& record) { record.shown = true; });
}

void HeadlessCaptureView::Destroy() {
    // Only loads the handle. The destroy message that DestroyHiddenWindow may deliver and the call
    // below both reach Destroyed, and the exchange there makes whichever comes second do nothing.
    platform::WindowHandle window = window_.load();
    if (window == 0)
        return;
    windows_->DestroyHiddenWindow(window);
    Destroyed();
}

// Destroyed by Destroy, or from outside (its owner went): the procedure hears it.
void HeadlessCaptureView::Destroyed() {
    platform::WindowHandle window = window_.exchange(0);
    if (window == 0)
        return;
    Views().Remove(window);
    // From here on Tick does nothing, even for a tick that arrives late.
    timerRunning_ = false;
    record_->Update([](CaptureDialogRecord& record) {
        record.destroyed = true;
        record.timerRunning = false;
        record.window = 0;
    });
}

void HeadlessCaptureView::SetText(CaptureText text, const std::string& value) {
    record_->Update([&](CaptureDialogRecord& record) { record.texts[text] = value; });
}

void HeadlessCaptureView::SetTextStyle(CaptureText text, const TextStyle& style) {
    record_->Update([&](CaptureDialogRecord& record) { record.styles[text] = style; });
}

void HeadlessCaptureView::AddStatusLine(const std::string& line) {
    record_->Update([&](CaptureDialogRecord& record) {
        record.statusLines.push_back(line);
        // The index of the line just added: after three lines topLine is 2.
        record.topLine = record.statusLines.size() - 1;
    });
    // A new line may make the front action's afterLine due.
    ScheduleDueAction();
}

void HeadlessCaptureView::Minimise() {
    record_->Update([](CaptureDialogRecord& record) { record.minimised = true; });
}

void HeadlessCaptureView::StartTimer(std::uintptr_t id, unsigned periodMilliseconds) {
    // Only a timer the port accepted is recorded; a failed start leaves every field as it was.
    // Only one id is tracked, so a later start with another id replaces timerId_.
    if (!windows_->StartTimer(window_.load(), id, periodMilliseconds, &TimerTick, this))
        return;
    timerRunning_ = true;
    timerId_ = id;
    record_->Update([&](CaptureDialogRecord& record) {
        record.timerId = id;
        record.timerPeriod = periodMilliseconds;
        record.timerRunning = true;
    });
}

void HeadlessCaptureView::StopTimer(std::uintptr_t id) {
    // Ignores any id but the running one, and a second stop.
    if (!timerRunning_ || id != timerId_)
        return;
    windows_->StopTimer(window_.load(), id);
    timerRunning_ = false;
    record_->Update([](CaptureDialogRecord& record) { record.timerRunning = false; });
}

void HeadlessCaptureView::TimerTick(void* view) {
    // The port calls back with the pointer StartTimer gave it, which is this view.
    static_cast<HeadlessCaptureView*>(view)->Tick();
}

void HeadlessCaptureView::LoopEnded(DialogResult result) {
    record_->Update([result](CaptureDialogRecord& record) { record.loopResult = result; });
}

void HeadlessCaptureView::Tick() {
    // Also used as a test control: it fires OnTimer only while a timer runs, with that timer's id.
    if (timerRunning_ && events_ != nullptr)
        events_->OnTimer(timerId_);
}

void HeadlessCaptureView::PressCancel(bool modifierHeld) {
    // Does nothing once the window is gone.
    if (IsWindow())
        events_->OnCancel(modifierHeld);
}

platform::MessageResult HeadlessCaptureView::Procedure(platform::WindowHandle window,
                                                       std::uint32_t message, std::uintptr_t wParam,
                                                       std::intptr_t lParam) {
    // A window that is not yet in the table, or has already left it, gets the default procedure.
    HeadlessCaptureView* view = Views().Find(window);
    if (view != nullptr && view->Receive(message, wParam, lParam))
        return 0;
    // Windows sends creation and other system messages too.
    std::shared_ptr<platform::WindowSystem> windows =
        view != nullptr ? view->windows_ : platform::CurrentWindowSystem();
    return windows->DefaultProcedure(window, message, wParam, lParam);
}

bool HeadlessCaptureView::Receive(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) {
    switch (message) {
    case kCaptureEndMessage:
        events_->OnEndMessage(lParam);
        return true;
    case kCaptureStatusLineMessage:
        // The line is sent synchronously, so the sender waits and its text stays valid while the
        // std::string copies it.
        events_->OnStatusLine(reinterpret_cast<const char*>(lParam));
        return true;
    case kPressMessage:
        // Cleared before the press, so the ScheduleDueAction after it may post the next action,
        // including one made due by lines the press itself adds.
        pressPending_ = false;
        PressCancel(wParam != 0);
        ScheduleDueAction();
        return true;
    case platform::kDestroyMessage:
        // Covers a window destroyed from outside, for example when its owner goes.
        Destroyed();
        return true;
    default:
        return false;
    }
}

void HeadlessCaptureView::ScheduleDueAction() {
    const platform::WindowHandle window = window_.load();
    // At most one press is in flight, and none is posted without a window.
    if (pressPending_ || window == 0)
        return;
    std::optional<CaptureAction> next = script_->Front();
    // The front action stays queued until it is due; the check reads a snapshot of the recorded
    // lines.
    if (!next || (!next->afterLine.empty() &&
                  !AnyLineHolds(record_->Snapshot().statusLines, next->afterLine)))
        return;
    script_->Pop();
    // pressPending_ takes Post's result, so a press that could not be posted blocks no later
    // scheduling.
    pressPending_ = windows_->Post(window, kPressMessage, next->modifierHeld ? 1 : 0, 0);
}

} // namespace ui
