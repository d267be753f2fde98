/*
 * Tests the capture dialog against a headless view: the text for the associated teeth, the steps
 * of opening, the elapsed-time timer, the modal loop and its end messages, cancel presses, and
 * status lines sent from worker threads. The fixture builds a ui::CCaptureXrayDlg around a
 * HeadlessCaptureView and keeps the view's shared record. Its hooks log each SendPreping call
 * together with a snapshot of that record, and log each cancel press. Tests call Open, which sets
 * the teeth and then calls Create. They drive the view with Tick, PressCancel or scripted presses
 * and read the outcome through Shown snapshots.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/WindowSystem.h"
#include "plugin/ui/CaptureDialog.h"
#include "plugin/ui/TeethText.h"
#include "plugin/ui/headless/HeadlessCaptureView.h"
#include "tests/native/DialogFixture.h"

using ui::CaptureText;
using ui::DialogResult;

namespace {

// What the dialog showed when it called SendPreping.
struct PrepingMoment {
    // Copied out of a record snapshot inside the hook, so later status lines or timer changes do
    // not alter what was seen at that moment.
    std::string text;
    std::vector<std::string> lines;
    bool minimised = false;
    bool timerRunning = false;
};

// Shares its name with the test suite only; the class under test is ui::CCaptureXrayDlg.
class CaptureDialog : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        Remake();
    }
    // The old dialog goes first, before a new view is made. cancels is cleared, but prepings,
    // cancelCount and linesAtCancel carry over across Remake calls within one test.
    void Remake() {
        dialog.reset();
        cancels.clear();
        auto owned = std::make_unique<ui::HeadlessCaptureView>();
        // A raw pointer kept before ownership moves into the dialog, so it is usable only while
        // that dialog lives.
        view = owned.get();
        record = owned->GetRecord();
        ui::CaptureDialogHooks hooks;
        hooks.describeSensor = [] { return std::string("2000 ABC123"); };
        // Snapshots at call time. In OpensInTheOrderOfItsSteps this shows one status line, not
        // minimised and no timer, while after Create there are two lines, minimised, with the
        // timer running.
        hooks.sendPreping = [this](const std::string& text) {
            ui::CaptureDialogRecord now = record->Snapshot();
            prepings.push_back({text, now.statusLines, now.minimised, now.timerRunning});
        };
        // Records the modifier flag and the count of status lines shown. Unless endOnCancel is
        // cleared, it posts end message 1, which closes the loop with Cancel.
        hooks.cancel = [this](bool modifierHeld) {
            cancels.push_back(modifierHeld);
            ++cancelCount;
            // For example, the two opening lines plus two appended lines give 4 in
            // ScriptedCancelWaitsForItsLine.
            linesAtCancel = record->Snapshot().statusLines.size();
            if (endOnCancel)
                dialog->PostEndMessage(1);
        };
        // The hooks capture this, so the dialog must go before the fixture's members; TearDown
        // resets it first.
        dialog = std::make_unique<ui::CCaptureXrayDlg>(std::move(owned), hooks);
    }
    void TearDown() override {
        dialog.reset();
        // Drops a VirtualClock that a test may have installed.
        platform::SetClock(nullptr);
        DialogFixture::TearDown();
    }
    void Open(unsigned permanentTeeth = 0, unsigned primaryTeeth = 0) {
        dialog->SetTeeth(permanentTeeth, primaryTeeth);
        // The made-up parent value is checked against record.parent. A failing ASSERT here ends
        // only Open, not the test.
        ASSERT_TRUE(dialog->Create(reinterpret_cast<void*>(0x1234)));
    }
    ui::CaptureDialogRecord Shown() const { return record->Snapshot(); }
    std::string ShownTeeth(unsigned permanentTeeth, unsigned primaryTeeth) {
        Open(permanentTeeth, primaryTeeth);
        return Shown().texts[CaptureText::Teeth];
    }
    // Each Tick counts as one timer period; 75 ticks read back as 75 seconds.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            view->Tick();
    }

    ui::HeadlessCaptureView* view = nullptr;
    std::shared_ptr<ui::HeadlessCaptureView::Record> record;
    std::unique_ptr<ui::CCaptureXrayDlg> dialog;
    std::vector<PrepingMoment> prepings;
    std::vector<bool> cancels;
    // Atomic because a worker thread spins on it while the cancel hook increments it.
    std::atomic<int> cancelCount{0};
    std::size_t linesAtCancel = 0;
    bool endOnCancel = true;
};

} // namespace

// All 32 permanent bits, or all 20 primary bits (0xFFFFF, A to T), give whole mouth whatever else
// is set. Only both zero gives no associations.
TEST(TeethText, WholeMouthAndNoAssociations) {
    EXPECT_EQ(ui::TeethText(0xFFFFFFFF, 0), "<Whole Mouth>");
    EXPECT_EQ(ui::TeethText(0xFFFFFFFF, 0x3), "<Whole Mouth>");
    EXPECT_EQ(ui::TeethText(0, 0), "<No Associations>");
    EXPECT_EQ(ui::TeethText(0, 0xFFFFF), "<Whole Mouth>");
    EXPECT_EQ(ui::TeethText(0x5, 0xFFFFF), "<Whole Mouth>");
}

// Permanent bit n names tooth n+1, joined by ", ". Primary bit n names letter A+n, joined by ",".
// Letters follow numbers after a bare comma: bits 2 and 13 plus primary bit 0 give "3, 14,A".
TEST(TeethText, NumbersWithCommaAndBlankLettersWithCommaOnly) {
    EXPECT_EQ(ui::TeethText(0x3, 0), "1, 2");
    EXPECT_EQ(ui::TeethText(0, 0x6), "B,C");
    EXPECT_EQ(ui::TeethText((1u << 2) | (1u << 13), 0x1), "3, 14,A");
    EXPECT_EQ(ui::TeethText(0x80000000, 0), "32");
    EXPECT_EQ(ui::TeethText(0, 1u << 19), "T");
}

// Primary bits 20 and up are ignored, so 0xFFF00000 is not whole mouth.
TEST(TeethText, PrimaryBitsPastTAreNoTeeth) {
    EXPECT_EQ(ui::TeethText(0, 0xFFF00001), "A");
    EXPECT_EQ(ui::TeethText(0x1, 0xFFF00000), "1");
}

TEST_F(CaptureDialog, ShowsTheTeethOfTheCapture) {
    EXPECT_EQ(ShownTeeth((1u << 2) | (1u << 13), 0x1), "3, 14,A");
    ui::TextStyle style = Shown().styles[CaptureText::Teeth];
    EXPECT_EQ(style.colour, (ui::Colour{0, 0, 0}));
    EXPECT_TRUE(style.bold);
}

// timedOut is set beforehand to check that opening clears it. The timer has id 0x12341234 with a
// 1000 ms period, the window stays hidden, and there is no elapsed text until the first tick.
TEST_F(CaptureDialog, OpensInTheOrderOfItsSteps) {
    PluginModule::Instance().state.timedOut = 1;
    Open(0xFFFFFFFF, 0);
    ui::CaptureDialogRecord shown = Shown();
    EXPECT_EQ(PluginModule::Instance().state.timedOut, 0);
    EXPECT_EQ(shown.parent, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(shown.texts[CaptureText::Teeth], "<Whole Mouth>");
    for (CaptureText label : {CaptureText::TeethLabel, CaptureText::StatusLabel}) {
        EXPECT_EQ(shown.styles[label].colour, (ui::Colour{0, 0, 128}));
        EXPECT_TRUE(shown.styles[label].bold);
    }
    ASSERT_EQ(prepings.size(), 1u);
    EXPECT_EQ(prepings[0].text, "2000 ABC123");
    EXPECT_EQ(prepings[0].lines, std::vector<std::string>{"Initializing ..."});
    EXPECT_FALSE(prepings[0].minimised);
    EXPECT_FALSE(prepings[0].timerRunning);
    EXPECT_EQ(shown.statusLines,
              (std::vector<std::string>{"Initializing ...", "Initializing hardware ..."}));
    // topLine 1 is the index of the last of the two lines.
    EXPECT_EQ(shown.topLine, 1u);
    EXPECT_TRUE(shown.minimised);
    EXPECT_TRUE(shown.timerRunning);
    EXPECT_EQ(shown.timerId, 0x12341234u);
    EXPECT_EQ(shown.timerPeriod, 1000u);
    EXPECT_FALSE(shown.shown);
    EXPECT_EQ(shown.texts.count(CaptureText::Elapsed), 0u);
}

// Show does not restore the minimised window.
TEST_F(CaptureDialog, ShowingKeepsItMinimised) {
    Open();
    dialog->Show();
    EXPECT_TRUE(Shown().shown);
    EXPECT_TRUE(Shown().minimised);
}

// Translating makes status texts carry a "T:" prefix, while the sensor description goes to
// SendPreping unchanged.
TEST_F(CaptureDialog, StatusTextsAreTranslated) {
    Translating();
    Open();
    Ticks(5);
    ui::CaptureDialogRecord shown = Shown();
    EXPECT_EQ(shown.statusLines,
              (std::vector<std::string>{"T:Initializing ...", "T:Initializing hardware ..."}));
    EXPECT_EQ(shown.texts[CaptureText::Elapsed], "T:Active 5 seconds");
    ASSERT_EQ(prepings.size(), 1u);
    EXPECT_EQ(prepings[0].text, "2000 ABC123");
}

// At 60 ticks the text switches to minutes and seconds; 75 reads as 1 minute 15 seconds.
TEST_F(CaptureDialog, TimerCountsSecondsThenMinutes) {
    Open();
    Ticks(59);
    EXPECT_EQ(Shown().texts[CaptureText::Elapsed], "Active 59 seconds");
    Ticks(1);
    EXPECT_EQ(Shown().texts[CaptureText::Elapsed], "Active 1 minute(s) 0 seconds");
    Ticks(15);
    EXPECT_EQ(Shown().texts[CaptureText::Elapsed], "Active 1 minute(s) 15 seconds");
    EXPECT_EQ(dialog->ElapsedSeconds(), 75u);
    ui::TextStyle style = Shown().styles[CaptureText::Elapsed];
    EXPECT_EQ(style.colour, (ui::Colour{0, 0, 255}));
    EXPECT_TRUE(style.bold);
}

// The worker advances the virtual clock by one period, then waits up to about 2000 ms for the
// first elapsed text before ending the loop with Ok.
TEST_F(CaptureDialog, TheLoopTicksOnTheClockPort) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::SetClock(clock);
    Open();
    std::thread worker([&] {
        clock->Advance(1000);
        // The system's timers look at the clock port as often as they can.
        for (int wait = 0; wait < 2000 && Shown().texts[CaptureText::Elapsed].empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dialog->PostEndMessage(0);
    });
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
    worker.join();
    EXPECT_EQ(Shown().texts[CaptureText::Elapsed], "Active 1 seconds");
}

// Three lines from another thread follow the two opening lines, making 5. topLine 4 keeps the last
// line in view, and the window outlives the loop.
TEST_F(CaptureDialog, LinesFromTheWorkerArriveInOrderAndScroll) {
    Open();
    std::thread worker([&] {
        dialog->AppendStatusLine("Device: Flushing sensor (50%)");
        dialog->AppendStatusLine("Device: Waiting for exposure (0%)");
        dialog->AppendStatusLine("Device: Retrieving image (100%)");
        dialog->PostEndMessage(0);
    });
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
    worker.join();
    ui::CaptureDialogRecord shown = Shown();
    ASSERT_EQ(shown.statusLines.size(), 5u);
    EXPECT_EQ(shown.statusLines[2], "Device: Flushing sensor (50%)");
    EXPECT_EQ(shown.statusLines[4], "Device: Retrieving image (100%)");
    EXPECT_EQ(shown.topLine, 4u);
    EXPECT_TRUE(dialog->IsWindow());
}

// Zero gives Ok, and any other lParam gives Cancel without calling the cancel hook. Each case
// needs a fresh dialog because the loop has already ended.
TEST_F(CaptureDialog, EndMessageClosesWithOkForZeroAndCancelOtherwise) {
    Open();
    dialog->PostEndMessage(0);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
    for (std::intptr_t lParam : {1, 2, -1}) {
        Remake();
        Open();
        dialog->PostEndMessage(lParam);
        EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel) << lParam;
        EXPECT_EQ(Shown().loopResult, DialogResult::Cancel);
        EXPECT_TRUE(cancels.empty());
    }
}

// The end message 0 that follows does not override the first one.
TEST_F(CaptureDialog, TheFirstEndMessageDecides) {
    Open();
    dialog->PostEndMessage(1);
    dialog->PostEndMessage(0);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
}

// An end message dispatched before the loop starts is kept, and the loop returns at once.
TEST_F(CaptureDialog, AnEndServedBeforeTheLoopEndsItAtOnce) {
    Open();
    dialog->PostEndMessage(0);
    platform::CurrentWindowSystem()->DispatchPending();
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
}

// Both presses reach the hook with their modifier flag. The window stays open and the loop has no
// result until an end message arrives.
TEST_F(CaptureDialog, CancelGoesToTheControllerAndNeverCloses) {
    endOnCancel = false;
    Open();
    view->PressCancel(false);
    view->PressCancel(true);
    EXPECT_EQ(cancels, (std::vector<bool>{false, true}));
    EXPECT_TRUE(dialog->IsWindow());
    EXPECT_FALSE(Shown().loopResult.has_value());
    dialog->PostEndMessage(0);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
}

// The scripted press waits until a status line containing its text appears, then presses with the
// modifier held. By then four lines are shown.
TEST_F(CaptureDialog, ScriptedCancelWaitsForItsLine) {
    view->GetScript()->Push({true, "Waiting for exposure"});
    Open();
    std::thread worker([&] {
        dialog->AppendStatusLine("Device: Flushing sensor (50%)");
        dialog->AppendStatusLine("Device: Waiting for exposure (0%)");
    });
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    worker.join();
    EXPECT_EQ(cancels, std::vector<bool>{true});
    EXPECT_EQ(linesAtCancel, 4u);
}

// With empty text the press comes as soon as the loop runs. The hook's end message 1 makes the
// loop return Cancel with the window still present.
TEST_F(CaptureDialog, ScriptedCancelWithoutLineComesAtOnce) {
    view->GetScript()->Push({false, ""});
    Open();
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    EXPECT_EQ(cancels, std::vector<bool>{false});
    EXPECT_TRUE(dialog->IsWindow());
}

// After Destroy, posting and appending report false, the loop returns Cancel, and a second Destroy
// is tolerated.
TEST_F(CaptureDialog, DestroyStopsTheTimerAndEndsTheWindow) {
    Open();
    dialog->Destroy();
    ui::CaptureDialogRecord shown = Shown();
    EXPECT_FALSE(shown.timerRunning);
    EXPECT_TRUE(shown.destroyed);
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_FALSE(dialog->PostEndMessage(0));
    EXPECT_FALSE(dialog->AppendStatusLine("late"));
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    dialog->Destroy();
}

// A failed Create never reaches SendPreping.
TEST_F(CaptureDialog, AWindowThatCannotBeMadeIsReported) {
    view->FailCreate();
    EXPECT_FALSE(dialog->Create(nullptr));
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_TRUE(prepings.empty());
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
}

// Esc after a removal: the loop has ended and the thread waits for the worker,
// still serving its messages, so the press reaches the capture.
TEST_F(CaptureDialog, APressReachesTheDialogWhileItsThreadWaitsForTheWorker) {
    // The loop has already ended with Cancel. The worker then sends the line the script waits for
    // and spins until the hook runs, which happens only because JoinServingMessages keeps
    // dispatching while it waits.
    endOnCancel = false;
    view->GetScript()->Push({false, "has been removed"});
    Open();
    dialog->PostEndMessage(1);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    platform::Thread worker(
        [&] {
            dialog->AppendStatusLine("2000 ABC: Device has been removed. (0%)");
            while (cancelCount == 0)
                std::this_thread::yield();
        },
        platform::ThreadPriority::Normal);
    worker.JoinServingMessages();
    EXPECT_EQ(cancels, std::vector<bool>{false});
}

// AppendStatusLine returns only once the line is shown, so the sender already sees 3 lines.
TEST_F(CaptureDialog, AStatusLineIsShownBeforeItsSenderGoesOn) {
    endOnCancel = false;
    Open();
    std::size_t linesSeenBySender = 0;
    platform::Thread worker(
        [&] {
            dialog->AppendStatusLine("Device: Waiting for exposure (0%)");
            linesSeenBySender = record->Snapshot().statusLines.size();
            dialog->PostEndMessage(0);
        },
        platform::ThreadPriority::Normal);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
    worker.Join();
    EXPECT_EQ(linesSeenBySender, 3u);
}

// A quit ends the loop with Cancel but leaves the window open. The quit is held: RepostQuit
// re-queues it and clears the flag until it is dispatched again, and ForgetQuit drops it before
// the test ends.
TEST_F(CaptureDialog, QuitEndsTheLoopWithCancelAndIsHeldForTheCaller) {
    Open();
    auto windows = platform::CurrentWindowSystem();
    windows->PostQuit(3);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    EXPECT_TRUE(windows->QuitReceived());
    EXPECT_TRUE(dialog->IsWindow());
    windows->RepostQuit();
    EXPECT_FALSE(windows->QuitReceived());
    windows->DispatchPending();
    EXPECT_TRUE(windows->QuitReceived());
    windows->ForgetQuit();
}
