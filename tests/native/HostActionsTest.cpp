// What a busy host does while a capture waits in its modal loop: it quits,
// destroys the capture dialog, captures again from a timer or a callback,
// asks for the sensor, opens dialogs and hands over records. The capture ends
// promptly with a message of its own or carries on untouched.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/LogChannels.h"
#include "tests/native/CaptureFixture.h"
#include "tests/native/HeldClock.h"
#include "tests/platform/ForwardingWindows.h"

using capture_testing::CaptureTest;
using capture_testing::HeldClock;
using capture_testing::StatusLog;

SED_EXPORT void SED_CALL SEDGetCurrentSensorDefinition(char*, int);
SED_EXPORT int SED_CALL SEDDisplayConfiguration();
SED_EXPORT int SED_CALL SEDDisplayOptions();
SED_EXPORT void SED_CALL SEDGetConfigurationAndOptions(void*);
SED_EXPORT void SED_CALL SEDGroupStarted();
SED_EXPORT int SED_CALL SEDGroupEnded();
SED_EXPORT int SED_CALL SEDPostMount();

namespace {

// The host's main window: its procedure runs what the host's other threads
// post to it, on the UI thread, while the capture's loop serves the queue.
class HostWindow {
public:
    HostWindow() {
        windows_ = platform::CurrentWindowSystem();
        windows_->RegisterWindowClass("ToviTestHostWindow", &Procedure);
        std::uint32_t error = 0;
        window_ = windows_->CreateHiddenWindow("ToviTestHostWindow", error);
        Instance() = this;
    }
    ~HostWindow() {
        Instance() = nullptr;
        windows_->DestroyHiddenWindow(window_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // From any thread: `action` runs on the UI thread when its loop serves the queue.
    void RunOnUiThread(std::function<void()> action) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            actions_.push_back(std::move(action));
        }
        windows_->Post(window_, kRunMessage, 0, 0);
    }

private:
    static constexpr std::uint32_t kRunMessage = 0x8100;

    static HostWindow*& Instance() {
        static HostWindow* instance = nullptr;
        return instance;
    }
    static platform::MessageResult Procedure(platform::WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wParam, std::intptr_t lParam) {
        HostWindow* host = Instance();
        if (host == nullptr || message != kRunMessage)
            return platform::CurrentWindowSystem()->DefaultProcedure(window, message, wParam,
                                                                     lParam);
        std::vector<std::function<void()>> actions;
        {
            std::lock_guard<std::mutex> lock(host->mutex_);
            actions.swap(host->actions_);
        }
        for (const auto& action : actions)
            action();
        return 0;
    }

    std::shared_ptr<platform::WindowSystem> windows_;
    platform::WindowHandle window_ = 0;
    std::mutex mutex_;
    std::vector<std::function<void()>> actions_;
};

// The host's status callback, with what the test wants done at a code.
class Callbacks {
public:
    static Callbacks& Instance() {
        static Callbacks callbacks;
        return callbacks;
    }
    static void SED_CALL Record(int sensor, int code, const char* text) {
        StatusLog::Record(sensor, code, text);
        std::function<void()> action;
        {
            Callbacks& self = Instance();
            std::lock_guard<std::mutex> lock(self.mutex_);
            auto found = self.once_.find(code);
            if (found == self.once_.end())
                return;
            action = std::move(found->second);
            self.once_.erase(found);
        }
        action();
    }
    // The next notification with this code runs `action` (on its thread).
    void Once(int code, std::function<void()> action) {
        std::lock_guard<std::mutex> lock(mutex_);
        once_[code] = std::move(action);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        once_.clear();
    }

private:
    std::mutex mutex_;
    std::map<int, std::function<void()>> once_;
};

class HostActions : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        platform::SetClock(held);
        Callbacks::Instance().Clear();
        SEDSetStatusCallback(&Callbacks::Record);
        host = std::make_unique<HostWindow>();
    }
    void TearDown() override {
        Callbacks::Instance().Clear();
        host.reset();
        platform::CurrentWindowSystem()->ForgetQuit();
        CaptureTest::TearDown();
    }
    // The 2000 family's settings with these attributes added.
    void Settings2000(const std::string& attributes) {
        std::string settings = plugin_data::ReadResource("settings.xml");
        const std::string element = "<SENSOR id=\"2000\" ";
        settings.replace(settings.find(element), element.size(), element + attributes + " ");
        ASSERT_TRUE(testing_files::WriteFile(data.Path() + "\\settings.xml", settings));
    }
    // A sensor that never sees x-rays; only a manual trigger brings a frame.
    void AttachWithoutExposure() {
        simulator::Sensor2000Config config;
        config.exposureDelay.reset();
        Attach2000("NOXRAY", config);
    }
    static bool Cancelled() { return SEDUserTerminated() != 0; }
    // The worker stands still from the ready notification until the capture is cancelled.
    void AtTheExposureWait(std::function<void()> onUiThread) {
        Callbacks::Instance().Once(6, [this, onUiThread] {
            held->HoldUntil(&Cancelled);
            host->RunOnUiThread(onUiThread);
        });
    }
    // A capture whose Cancel, with a modifier held, only triggers the sensor.
    std::vector<std::uint8_t> TriggeredCapture() {
        views->Script(ui::CaptureAction{true, "Waiting for exposure"});
        return ReceivedBytes(SEDCaptureImage(1u << 29, 0));
    }

    std::shared_ptr<HeldClock> held = std::make_shared<HeldClock>();
    std::unique_ptr<HostWindow> host;
};

TEST_F(HostActions, QuitDuringTheExposureWaitEndsTheCaptureAndReachesTheHostsLoop) {
    AttachWithoutExposure();
    std::uint64_t quitAt = 0;
    AtTheExposureWait([&] {
        quitAt = held->Milliseconds();
        platform::CurrentWindowSystem()->PostQuit(7);
    });
    EXPECT_EQ(SEDCaptureImage(1u << 29, 0), nullptr);
    held->Release();
    EXPECT_LT(held->Milliseconds() - quitAt, 1000u) << "the worker waited on";
    EXPECT_EQ(ErrorText(), "The capture was cancelled because the program is closing.");
    EXPECT_EQ(SEDUserTerminated(), 1);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
    EXPECT_EQ(driver->OpenHandles(), 0u);
    // The quit was posted again, once, for the host's own loop.
    auto windows = platform::CurrentWindowSystem();
    windows->DispatchPending();
    EXPECT_TRUE(windows->QuitReceived());
    windows->ForgetQuit();
    windows->DispatchPending();
    EXPECT_FALSE(windows->QuitReceived());
    // The stopped sensor serves the next capture.
    StatusLog::Instance().Clear();
    EXPECT_FALSE(TriggeredCapture().empty()) << ErrorText();
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
}

TEST_F(HostActions, ACaptureDialogDestroyedByTheHostEndsTheCapture) {
    AttachWithoutExposure();
    std::uint64_t closedAt = 0;
    AtTheExposureWait([&] {
        closedAt = held->Milliseconds();
        EXPECT_TRUE(platform::CurrentWindowSystem()->DestroyHiddenWindow(
            views->CaptureDialogs().back().window));
    });
    EXPECT_EQ(SEDCaptureImage16(1u << 29, 0), nullptr);
    held->Release();
    EXPECT_LT(held->Milliseconds() - closedAt, 1000u);
    EXPECT_EQ(ErrorText(), "The capture was cancelled because its window was closed.");
    EXPECT_EQ(views->CaptureDialogs().back().loopResult, std::nullopt);
    EXPECT_TRUE(views->CaptureDialogs().back().destroyed);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
    EXPECT_EQ(driver->OpenHandles(), 0u);
    platform::CurrentWindowSystem()->DispatchPending();
    EXPECT_FALSE(platform::CurrentWindowSystem()->QuitReceived());
    EXPECT_FALSE(TriggeredCapture().empty()) << ErrorText();

    // Closed from its own opening notification: no worker ever reaches the sensor.
    StatusLog::Instance().Clear();
    std::uint32_t requestsAtOpening = 0;
    Callbacks::Instance().Once(5, [&] {
        requestsAtOpening = driver->RequestCount();
        EXPECT_TRUE(platform::CurrentWindowSystem()->DestroyHiddenWindow(
            views->CaptureDialogs().back().window));
    });
    EXPECT_EQ(SEDCaptureImage(1u << 29, 0), nullptr);
    EXPECT_EQ(ErrorText(), "The capture was cancelled because its window was closed.");
    EXPECT_EQ(SEDUserTerminated(), 1);
    EXPECT_EQ(driver->RequestCount(), requestsAtOpening);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
    EXPECT_EQ(driver->OpenHandles(), 0u);
    EXPECT_FALSE(TriggeredCapture().empty()) << ErrorText();
}

TEST_F(HostActions, NestedCapturesInAPausedGroupAreRefusedBeforeAnythingElse) {
    Attach2000();
    Options().SetInt(SensorOptions::PauseBetweenGroupCaptures, 1);
    Options().SetInt(SensorOptions::EnableLogging, 1);
    SEDPostMount();
    SEDGroupStarted();
    ASSERT_FALSE(ReceivedBytes(SEDCaptureImage(1u << 29, 0)).empty()) << ErrorText();
    // The outer capture continues; a pause dialog of a nested one would abort.
    views->Script(ui::PauseAction::Continue);
    views->Script(ui::PauseAction::Abort);
    std::vector<std::string> refusals;
    std::vector<bool> logOpen;
    auto nested = [&](bool sixteenBit) {
        void* dib = sixteenBit ? SEDCaptureImage16(0, 0) : SEDCaptureImage(0, 0);
        refusals.push_back(dib == nullptr ? ErrorText() : "an image");
        logOpen.push_back(CaptureLog.IsLogOpen());
        platform::GlobalFreeBlock(dib);
    };
    Callbacks::Instance().Once(5, [&] { nested(true); }); // UI thread, dialog opening
    Callbacks::Instance().Once(6, [&] {                   // worker, exposure wait
        nested(false);
        nested(true);
        host->RunOnUiThread([&] { nested(false); }); // a host timer
    });
    Callbacks::Instance().Once(7, [&] { nested(false); }); // worker, processing
    StatusLog::Instance().Clear();
    EXPECT_FALSE(ReceivedBytes(SEDCaptureImage(1u << 29, 0)).empty()) << ErrorText();
    const std::string refused = "A Tovi USB II capture is currently in process.  You cannot start "
                                "another acquisition until the current one is finished.";
    EXPECT_EQ(refusals, std::vector<std::string>(5, refused));
    EXPECT_EQ(logOpen, std::vector<bool>(5, true));
    EXPECT_EQ(views->PauseDialogs().size(), 1u);
    EXPECT_EQ(SEDUserTerminated(), 0);
    EXPECT_EQ(PluginModule::Instance().state.groupCaptureCount, 2);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
    int boxes_shown = 0;
    for (const auto& box : boxes->Shown())
        boxes_shown += box.caption == "Capture Already Active" ? 1 : 0;
    EXPECT_EQ(boxes_shown, 5);
    SEDGroupEnded();
    Options().SetInt(SensorOptions::EnableLogging, 0);
}

TEST_F(HostActions, QueriesDialogsAndRecordsDuringACaptureLeaveItsSensorAndRecordAlone) {
    Attach2000();
    const std::vector<std::uint8_t> reference = ReceivedBytes(SEDCaptureImage(1u << 29, 0));
    ASSERT_FALSE(reference.empty()) << ErrorText();
    const std::size_t selections = views->SelectionDialogs().size();
    std::vector<std::uint8_t> changed(1280);
    SEDGetConfigurationAndOptions(changed.data());
    const std::int32_t brighter = 40;
    std::memcpy(&changed[164], &brighter, 4); // posterior brightness of the 2000 family
    std::string definition;
    int configuration = -1;
    const std::uint32_t requestsBefore = driver->RequestCount();
    std::uint32_t requestsDuring = 0;
    std::atomic<bool> done{false};
    Callbacks::Instance().Once(6, [&] {
        held->HoldUntil([&] { return done.load(); });
        host->RunOnUiThread([&] {
            const std::uint32_t start = driver->RequestCount();
            char text[128] = {};
            SEDGetCurrentSensorDefinition(text, sizeof text);
            definition = text;
            configuration = SEDDisplayConfiguration();
            SEDDisplayOptions();
            SEDSetConfigurationAndOptions(changed.data(), 1280);
            requestsDuring = driver->RequestCount() - start;
            done = true;
        });
    });
    const std::vector<std::uint8_t> during = ReceivedBytes(SEDCaptureImage(1u << 29, 0));
    held->Release();
    EXPECT_GT(driver->RequestCount(), requestsBefore);
    EXPECT_EQ(requestsDuring, 0u) << "the sensor in use was touched";
    EXPECT_EQ(during, reference) << ErrorText();
    EXPECT_EQ(definition.rfind("2000 ", 0), 0u) << definition;
    EXPECT_EQ(configuration, 0);
    ASSERT_FALSE(boxes->Shown().empty());
    EXPECT_EQ(boxes->Shown().back().text,
              "A Tovi USB II capture is currently in process.  You cannot change the sensor "
              "selection until the current one is finished.");
    EXPECT_EQ(views->SelectionDialogs().size(), selections);
    EXPECT_EQ(views->OptionsSheets().size(), 1u);
    // The record handed over meanwhile makes the next capture.
    const std::vector<std::uint8_t> next = ReceivedBytes(SEDCaptureImage(1u << 29, 0));
    ASSERT_EQ(next.size(), reference.size());
    EXPECT_NE(next, reference);
}

// "done" means the capture is over: a host that starts its next capture, or a
// dialog, from that notification is served, not refused as a nested capture.
TEST_F(HostActions, TheNextCaptureMayStartFromTheDoneNotification) {
    Attach2000();
    std::vector<std::uint8_t> next;
    int configuration = -1;
    Callbacks::Instance().Once(0, [&] {
        next = ReceivedBytes(SEDCaptureImage16(1u << 29, 0));
        configuration = SEDDisplayConfiguration();
    });
    EXPECT_FALSE(ReceivedBytes(SEDCaptureImage(1u << 29, 0)).empty()) << ErrorText();
    EXPECT_EQ(HeaderOf(next).bitCount, 16) << ErrorText();
    EXPECT_EQ(configuration, 1);
    EXPECT_EQ(StatusLog::Instance().Count(0), 2);
    for (const auto& box : boxes->Shown())
        EXPECT_NE(box.caption, "Capture Already Active");
}

// The UI thread's waits, counted by the window system it waits on.
class CountingWindows : public platform_testing::ForwardingWindows {
public:
    bool WaitForMessages(unsigned timeoutMilliseconds) override {
        if (counting)
            ++wakeUps;
        return ForwardingWindows::WaitForMessages(timeoutMilliseconds);
    }
    std::atomic<bool> counting{false};
    std::atomic<int> wakeUps{0};
};

TEST_F(HostActions, TheUiThreadSleepsThroughTheExposureWait) {
    // Two simulated seconds of waiting for the x-ray take a tenth of a real one.
    platform::SetClock(std::make_shared<platform::ScaledClock>(
        std::shared_ptr<platform::Clock>(&platform::SystemClock(), [](auto*) {}), 0.05));
    Settings2000("flush_time=\"200\"");
    simulator::Sensor2000Config config;
    config.exposureDelay = 2000;
    Attach2000("WAIT", config);
    auto counted = std::make_shared<CountingWindows>();
    platform::SetWindowSystem(counted);
    Callbacks::Instance().Once(6, [&] { counted->counting = true; });
    Callbacks::Instance().Once(7, [&] { counted->counting = false; });
    EXPECT_FALSE(ReceivedBytes(SEDCaptureImage(1u << 29, 0)).empty()) << ErrorText();
    platform::SetWindowSystem(nullptr);
    EXPECT_GT(counted->wakeUps.load(), 0);
    EXPECT_LE(counted->wakeUps.load(), 24);
}

} // namespace
