// The Windows dialogs from the resources: a helper thread finds each window,
// reads what it shows and presses its buttons, so no test waits on a user.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "plugin/PluginState.h"
#include "plugin/ui/CaptureDialog.h"
#include "plugin/ui/DialogViews.h"
#include "plugin/ui/PauseDialog.h"
#include "plugin/ui/SelectSensorDialog.h"
#include "tools/common/DialogReading.h"

using ui::DialogResult;

namespace {

// The text colour the dialog gives a static control.
COLORREF TextColour(HWND dialog, int id) {
    // Sets a sentinel colour first, so a dialog whose WM_CTLCOLORSTATIC handler never calls
    // SetTextColor yields RGB(1, 2, 3) and fails the colour checks instead of matching by chance.
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    // The dialog's handler sets its colour on the DC passed in, so reading it back after the send
    // gives the colour the control would be painted with.
    COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return colour;
}

// Reads the control's font through WM_GETFONT; if the control reports no font, GetObjectA fails
// and the returned LOGFONTA stays zeroed, so weight and face checks fail.
LOGFONTA ControlFont(HWND dialog, int id) {
    LOGFONTA font{};
    auto handle = reinterpret_cast<HFONT>(::SendDlgItemMessageA(dialog, id, WM_GETFONT, 0, 0));
    ::GetObjectA(handle, sizeof font, &font);
    return font;
}

// Runs the helper beside a modal call on this thread.
template <typename Modal> DialogResult WithHelper(std::function<void()> helper, Modal modal) {
    // The helper starts before the modal call so it can poll for the window that call creates,
    // while the modal loop on this thread keeps that window answering the helper's messages.
    std::thread thread(std::move(helper));
    DialogResult result = modal();
    // The modal call returns once the helper has pressed a closing button, and the variables the
    // helper captured are read only after this join, so they need no further synchronisation.
    thread.join();
    return result;
}

class DialogWindows : public ::testing::Test {
protected:
    // Each test starts from a reset plugin module and with null passed to both the message-box and
    // dialog-view setters, so settings from an earlier test do not carry over.
    void SetUp() override {
        PluginModule::Instance().Reset();
        platform::SetMessageBoxes(nullptr);
        ui::SetDialogViews(nullptr);
    }
    // Resets again so state the dialogs left in the module does not reach the next test.
    void TearDown() override { PluginModule::Instance().Reset(); }

    // Runs the selection dialog modally with no owner over the fixture's options, with hooks that
    // return true and fill the list with `devices`; the chosen sensor ends up in `options`.
    DialogResult Select(ui::SelectionMode mode, const DeviceIdList& devices) {
        ui::CSelectSensorDlg dialog(
            mode, options,
            {[] { return true; }, [devices](DeviceIdList& list) { list = devices; }});
        return dialog.DoModal(nullptr);
    }
    // Reads the NUL-terminated text at `offset` of the option bytes; the tests find the chosen
    // device name at 24 and its sensor ID at 500.
    std::string Field(std::size_t offset) const {
        return reinterpret_cast<const char*>(options.Bytes().data() + offset);
    }

    SensorOptions options;
};

// Each entry holds device name, sensor ID and device ID, the list's three columns in that order.
const DeviceIdList kTwoSensors = {{"2000", "A1B2C3", "USB\\VID_0547&PID_2131\\5&1"},
                                  {"TOVIRAY", "TR000042", "USB\\VID_04B4&PID_8613\\6&2"}};

} // namespace

// Checks that three templates exist and that three bitmaps load with their expected pixel sizes;
// each failure message names the ID that failed.
TEST_F(DialogWindows, TheResourcesHoldTheTemplatesAndPictures) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    for (int id : {9001, 5001, 5005})
        EXPECT_NE(::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5)), nullptr)
            << id;
    struct Size {
        int id, width, height;
    };
    for (Size expected : {Size{5015, 10, 55}, Size{146, 20, 20}, Size{147, 20, 20}}) {
        auto bitmap = static_cast<HBITMAP>(
            ::LoadImageA(module, MAKEINTRESOURCEA(expected.id), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(bitmap, nullptr) << expected.id;
        BITMAP size{};
        ::GetObjectA(bitmap, sizeof size, &size);
        EXPECT_EQ(size.bmWidth, expected.width);
        EXPECT_EQ(size.bmHeight, expected.height);
        ::DeleteObject(bitmap);
    }
}

TEST_F(DialogWindows, SelectionListsTheSensorsAndStoresTheChosenOne) {
    std::vector<std::string> seen;
    COLORREF messageColour = 0;
    LOGFONTA messageFont{};
    // LVM_GETNEXTITEM never returns -2, so this value shows whether the helper got as far as
    // reading the selection.
    int selected = -2;
    DialogResult result = WithHelper(
        [&] {
            // Null when no window with this caption appears; the helper then leaves every captured
            // value untouched.
            HWND dialog = dialog_reading::WaitForDialog("Select Sensor");
            if (dialog == nullptr)
                return;
            HWND list = ::GetDlgItem(dialog, 5004);
            // Reads the message, the three column titles and cells from both rows: row 0 column 0
            // is the first sensor's name, row 1 columns 1 and 2 the second sensor's IDs.
            seen = {
                dialog_reading::ItemText(dialog, 5003),   dialog_reading::ListColumnTitle(list, 0),
                dialog_reading::ListColumnTitle(list, 1), dialog_reading::ListColumnTitle(list, 2),
                dialog_reading::ListCellText(list, 0, 0), dialog_reading::ListCellText(list, 1, 1),
                dialog_reading::ListCellText(list, 1, 2)};
            messageColour = TextColour(dialog, 5003);
            messageFont = ControlFont(dialog, 5003);
            // The selected row before the helper changes anything; the test expects the dialog to
            // have selected row 0 by itself.
            selected = static_cast<int>(
                ::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            // Selects and focuses row 1, the TOVIRAY sensor, as a click would, so OK stores that
            // row instead of the preselected one.
            LVITEMA state{};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            ::SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
            dialog_reading::PressButton(dialog, IDOK);
        },
        [&] { return Select(ui::SelectionMode::Normal, kTwoSensors); });
    EXPECT_EQ(result, DialogResult::Ok);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Select that sensor that is to be used to capture the digital x-ray.",
                        "Device Name", "Sensor ID", "Device ID", "2000", "TR000042",
                        "USB\\VID_04B4&PID_8613\\6&2"}));
    EXPECT_EQ(messageColour, RGB(0, 0, 128));
    EXPECT_EQ(messageFont.lfWeight, FW_BOLD);
    EXPECT_STREQ(messageFont.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(selected, 0);
    // Row 1 was chosen, so the options hold its device name and sensor ID rather than the first
    // row's.
    EXPECT_EQ(Field(24), "TOVIRAY");
    EXPECT_EQ(Field(500), "TR000042");
}

TEST_F(DialogWindows, SelectionWithoutDevicesHidesTheList) {
    std::string message;
    COLORREF colour = 0;
    // Starts true so a helper that never reads the list cannot pass the check.
    bool listVisible = true;
    DialogResult result = WithHelper(
        [&] {
            HWND dialog = dialog_reading::WaitForDialog("Select Sensor");
            if (dialog == nullptr)
                return;
            message = dialog_reading::ItemText(dialog, 5003);
            colour = TextColour(dialog, 5003);
            listVisible = ::IsWindowVisible(::GetDlgItem(dialog, 5004)) != FALSE;
            dialog_reading::PressButton(dialog, IDOK);
        },
        [&] { return Select(ui::SelectionMode::Normal, {}); });
    EXPECT_EQ(result, DialogResult::Ok);
    EXPECT_EQ(message, "No Tovi USB II devices detected. Please check your hardware connection.");
    // With no devices the message uses RGB(128, 0, 0), while a populated list gets RGB(0, 0, 128).
    EXPECT_EQ(colour, RGB(128, 0, 0));
    EXPECT_FALSE(listVisible);
}

TEST_F(DialogWindows, OkWithoutSelectionShowsTheWarningBoxAndStaysOpen) {
    std::string boxText;
    bool stillOpen = false;
    DialogResult result = WithHelper(
        [&] {
            HWND dialog = dialog_reading::WaitForDialog("Select Sensor");
            if (dialog == nullptr)
                return;
            // A zero state with only LVIS_SELECTED in the mask, sent with index -1, clears the
            // selection of every row, including the one the dialog preselected.
            LVITEMA state{};
            state.stateMask = LVIS_SELECTED;
            ::SendDlgItemMessageA(dialog, 5004, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(&state));
            dialog_reading::PressButton(dialog, IDOK);
            // The warning is a separate window with its own caption, so the helper waits for it
            // just as for the dialog.
            HWND box = dialog_reading::WaitForDialog("No Sensor System Selected");
            if (box == nullptr)
                return;
            boxText = dialog_reading::ItemText(box, 0xFFFF);
            dialog_reading::PressButton(box, IDOK);
            // Polls up to 500 times 10 ms, about 5 s, until the box is gone, so the visibility
            // check runs after OK has closed it.
            for (int attempt = 0; attempt < 500 && ::IsWindow(box); ++attempt)
                ::Sleep(10);
            stillOpen = ::IsWindowVisible(dialog) != FALSE;
            // Cancel is the only way out here, which is why the result below is Cancel.
            dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [&] { return Select(ui::SelectionMode::Normal, kTwoSensors); });
    EXPECT_EQ(result, DialogResult::Cancel);
    EXPECT_EQ(boxText, "You must select a Tovi USB II hardware system before you can click on "
                       "the 'OK' button");
    EXPECT_TRUE(stillOpen);
    // The refused OK followed by Cancel stored nothing, so the device name field stays empty.
    EXPECT_EQ(Field(24), "");
}

TEST_F(DialogWindows, CaptureModeConfirmsASingleSensorWithoutShowingIt) {
    // No helper runs, so the call returns only if Capture mode with one sensor finishes without a
    // window that needs a button press.
    EXPECT_EQ(Select(ui::SelectionMode::Capture, {kTwoSensors[1]}), DialogResult::Ok);
    EXPECT_EQ(Field(24), "TOVIRAY");
}

TEST_F(DialogWindows, PauseContinuesOrAborts) {
    std::vector<std::string> captions;
    LONG_PTR style = 0;
    DialogResult go = WithHelper(
        [&] {
            HWND dialog = dialog_reading::WaitForDialog("Layout Capture Pause");
            if (dialog == nullptr)
                return;
            captions = {dialog_reading::ItemText(dialog, IDOK),
                        dialog_reading::ItemText(dialog, IDCANCEL)};
            // Read to check that Continue is owner-drawn; BS_TYPEMASK isolates the button type
            // from the other style flags sharing the word.
            style = ::GetWindowLongPtrA(::GetDlgItem(dialog, IDOK), GWL_STYLE);
            dialog_reading::PressButton(dialog, IDOK);
        },
        [] { return ui::CLayoutCapturePauseDlg().DoModal(nullptr); });
    EXPECT_EQ(go, DialogResult::Ok);
    EXPECT_EQ(captions, (std::vector<std::string>{"Continue With Capture", "Abort Capturing"}));
    EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
    // A second, fresh dialog checks the other button: Cancel maps to DialogResult::Cancel.
    DialogResult stop = WithHelper(
        [] {
            if (HWND dialog = dialog_reading::WaitForDialog("Layout Capture Pause"))
                dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [] { return ui::CLayoutCapturePauseDlg().DoModal(nullptr); });
    EXPECT_EQ(stop, DialogResult::Cancel);
}

namespace {

// Creates a modeless capture dialog for each test, with hooks that record what it reports, and
// reads its status list box, control 9005, directly.
class CaptureWindow : public DialogWindows {
protected:
    void SetUp() override {
        DialogWindows::SetUp();
        ui::CaptureDialogHooks hooks;
        hooks.describeSensor = [] { return std::string("TOVIRAY TR000042"); };
        // Every text the dialog sends as a preping is kept in order; the opening test expects
        // exactly one.
        hooks.sendPreping = [this](const std::string& text) { prepings.push_back(text); };
        // Records the modifier flag of each cancel; the counter is atomic because the Escape test
        // polls it from another thread.
        hooks.cancel = [this](bool modifierHeld) {
            cancels.push_back(modifierHeld);
            ++cancelCount;
        };
        dialog = std::make_unique<ui::CCaptureXrayDlg>(hooks);
        // Permanent bits 2 and 13 and primary bit 0 show as "3, 14,A": bit n is tooth n+1 and
        // primary bit 0 is A.
        dialog->SetTeeth((1u << 2) | (1u << 13), 0x1);
        // ASSERT stops SetUp here, so no test body runs against a window that was never created.
        ASSERT_TRUE(dialog->Create(nullptr));
        dialog->Show();
        // The raw handle lets tests send messages and read controls without going through the
        // dialog class.
        window = reinterpret_cast<HWND>(dialog->Window());
    }
    void TearDown() override {
        // Destroys the dialog before the base class resets the module, while the `this` its hooks
        // captured is still valid.
        dialog.reset();
        DialogWindows::TearDown();
    }
    std::string Line(int index) const {
        // For an index past the end LB_GETTEXT fails and the zero-filled buffer gives an empty
        // string.
        char text[256] = {};
        ::SendDlgItemMessageA(window, 9005, LB_GETTEXT, static_cast<WPARAM>(index),
                              reinterpret_cast<LPARAM>(text));
        return text;
    }
    int Lines() const {
        return static_cast<int>(::SendDlgItemMessageA(window, 9005, LB_GETCOUNT, 0, 0));
    }

    std::unique_ptr<ui::CCaptureXrayDlg> dialog;
    HWND window = nullptr;
    std::vector<std::string> prepings;
    std::vector<bool> cancels;
    std::atomic<int> cancelCount{0};
};

} // namespace

TEST_F(CaptureWindow, OpensMinimisedWithTheTeethAndFirstLines) {
    char caption[64] = {};
    ::GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Capture Digital X-ray");
    // The window opens minimised, so IsIconic holds right after Show.
    EXPECT_TRUE(::IsIconic(window));
    EXPECT_EQ(dialog_reading::ItemText(window, 9003), "3, 14,A");
    EXPECT_EQ(dialog_reading::ItemText(window, 9002), "Capturing For Teeth:");
    EXPECT_EQ(dialog_reading::ItemText(window, 9004), "Status:");
    EXPECT_EQ(TextColour(window, 9003), RGB(0, 0, 0));
    EXPECT_EQ(TextColour(window, 9002), RGB(0, 0, 128));
    EXPECT_EQ(TextColour(window, 9004), RGB(0, 0, 128));
    EXPECT_EQ(ControlFont(window, 9003).lfWeight, FW_BOLD);
    // These two lines are written at creation, before any worker appends.
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(Line(0), "Initializing ...");
    EXPECT_EQ(Line(1), "Initializing hardware ...");
    // The text from describeSensor goes out exactly once as a preping on opening.
    EXPECT_EQ(prepings, std::vector<std::string>{"TOVIRAY TR000042"});
    EXPECT_NE(::GetDlgItem(window, IDCANCEL), nullptr);
}

TEST_F(CaptureWindow, TimerTicksWriteTheElapsedTime) {
    // Each WM_TIMER with this ID counts one second: 75 ticks read as 1 minute(s) 15 seconds.
    for (int tick = 0; tick < 75; ++tick)
        ::SendMessageA(window, WM_TIMER, 0x12341234, 0);
    EXPECT_EQ(dialog_reading::ItemText(window, 9006), "Active 1 minute(s) 15 seconds");
    EXPECT_EQ(TextColour(window, 9006), RGB(0, 0, 255));
    ::SendMessageA(window, WM_TIMER, 0x777, 0);
    EXPECT_EQ(dialog_reading::ItemText(window, 9006), "Active 1 minute(s) 15 seconds");
}

TEST_F(CaptureWindow, LinesFromAWorkerScrollAndCancelNeverCloses) {
    bool openAfterCancel = false;
    // Cancel goes in with SendMessageA, which returns only after RunModalLoop on the main thread
    // has handled it, so openAfterCancel sees the state after the click.
    std::thread worker([&] {
        for (int line = 0; line < 30; ++line)
            dialog->AppendStatusLine("Device: Waiting for exposure (" + std::to_string(line) +
                                     "%)");
        ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        openAfterCancel = ::IsWindow(window) != FALSE;
        // Ends the loop with code 0, which RunModalLoop returns as Ok; code 1 gives Cancel in the
        // tests below.
        dialog->PostEndMessage(0);
    });
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Ok);
    worker.join();
    EXPECT_TRUE(openAfterCancel);
    // One cancel with no modifier held, yet the window stayed open: the dialog reports the click,
    // and only PostEndMessage ended the loop.
    EXPECT_EQ(cancels, std::vector<bool>{false});
    // The 2 opening lines plus the worker's 30.
    ASSERT_EQ(Lines(), 32);
    EXPECT_EQ(Line(31), "Device: Waiting for exposure (29%)");
    RECT client{}, last{};
    ::GetClientRect(::GetDlgItem(window, 9005), &client);
    ::SendDlgItemMessageA(window, 9005, LB_GETITEMRECT, 31, reinterpret_cast<LPARAM>(&last));
    // The list has scrolled (top index above 0) and the last line's rectangle ends inside the
    // client area, so the newest line is on screen.
    EXPECT_GT(::SendDlgItemMessageA(window, 9005, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_LE(last.bottom, client.bottom);
}

TEST_F(CaptureWindow, CancelWithShiftHeldTellsTheController) {
    // Saves this thread's keyboard state to restore it afterwards; the thread also owns the
    // window, so the state set here is what its handler sees.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE shifted[256];
    std::copy(keys, keys + 256, shifted);
    // 0x80 is the key-down bit, so Shift reads as held while the Cancel message is handled.
    shifted[VK_SHIFT] = 0x80;
    ::SetKeyboardState(shifted);
    std::thread worker([&] {
        ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        dialog->PostEndMessage(1);
    });
    DialogResult result = dialog->RunModalLoop();
    worker.join();
    ::SetKeyboardState(keys);
    EXPECT_EQ(result, DialogResult::Cancel);
    // The cancel hook saw the modifier as held, and the window outlives the ended loop.
    EXPECT_EQ(cancels, std::vector<bool>{true});
    EXPECT_TRUE(::IsWindow(window));
}

// Esc after a removal: the loop has ended and the thread waits for the worker;
// its dialog manager still turns the key into Cancel.
TEST_F(CaptureWindow, EscapeWhileTheThreadWaitsForTheWorkerReachesTheCapture) {
    // Ends the modal loop first, so the Escape below arrives while no loop of the dialog runs.
    dialog->PostEndMessage(1);
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
    HWND list = ::GetDlgItem(window, 9005);
    // The worker posts Escape to the list box and then waits up to about 2000 ms for the cancel
    // hook to fire.
    platform::Thread worker(
        [&] {
            ::PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
            for (int wait = 0; wait < 2000 && cancelCount == 0; ++wait)
                ::Sleep(1);
        },
        platform::ThreadPriority::Normal);
    // The posted key is dispatched on this thread while it waits in the join, which is how the
    // cancel reaches the hook.
    worker.JoinServingMessages();
    EXPECT_EQ(cancels, std::vector<bool>{false});
}

TEST_F(CaptureWindow, DestroyEndsTheWindow) {
    dialog->Destroy();
    EXPECT_FALSE(::IsWindow(window));
    // Once destroyed, PostEndMessage reports failure and RunModalLoop returns Cancel at once
    // instead of waiting.
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_FALSE(dialog->PostEndMessage(0));
    EXPECT_EQ(dialog->RunModalLoop(), DialogResult::Cancel);
}
