// Draws every dialog of the plug-in as Windows shows it and saves each as a
// PNG file: the capture dialog with the lines of a capture from a simulated
// sensor, the selection dialog with the simulated sensors and with none, the
// pause dialog, the password prompt and every page of the options sheet with
// the simulated hardware. The plug-in is the simulated-hardware module, driven
// through its exports as a host drives it.
//   tovi_dialog_pictures <output directory> <simulated plug-in> <data directory>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/PluginState.h"
#include "plugin/ui/DialogViews.h"
#include "plugin/ui/PauseDialog.h"
#include "plugin/ui/SelectSensorDialog.h"
#include "plugin/ui/options/PasswordGate.h"
#include "resources/DialogIds.h"
#include "tools/common/DialogReading.h"
#include "tools/common/PngFile.h"
#include "tools/host/HostPlugin.h"

namespace {

std::string outputDirectory;
int failures = 0;

HWND WaitForWindow(const char* caption) {
    HWND window = dialog_reading::WaitForDialog(caption);
    if (window == nullptr) {
        std::fprintf(stderr, "the window \"%s\" never showed\n", caption);
        ++failures;
    }
    return window;
}

// The window's pixels as the screen shows them, after a full repaint.
void Picture(HWND window, const char* name) {
    if (window == nullptr)
        return;
    ::SetForegroundWindow(window);
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::Sleep(400); // the window's thread paints meanwhile
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top-down rows
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY | CAPTUREBLT);
    ::GdiFlush();
    const std::string path = outputDirectory + "\\" + name + ".png";
    std::string error;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (bits == nullptr ||
        !tools::WritePng(path, width, height, tools::PngPixels::Bgr24,
                         static_cast<const std::uint8_t*>(bits), stride, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        ++failures;
    } else {
        std::printf("%s\n", path.c_str());
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

bool ListHolds(HWND list, const char* text) {
    const LRESULT lines = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT line = 0; line < lines; ++line) {
        char buffer[512] = {};
        if (::SendMessageA(list, LB_GETTEXTLEN, line, 0) < LRESULT{sizeof buffer} &&
            ::SendMessageA(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(buffer)) > 0 &&
            std::strstr(buffer, text) != nullptr)
            return true;
    }
    return false;
}

// Runs the modal call on this thread while the helper pictures its window.
template <typename Modal> void WithHelper(std::function<void()> helper, Modal modal) {
    std::thread thread(std::move(helper));
    modal();
    thread.join();
}

// The capture dialog once the sensor waits for the x-ray; Cancel ends the capture.
void CaptureDialog(HostPlugin& plugin) {
    WithHelper(
        [] {
            HWND dialog = WaitForWindow("Capture Digital X-ray");
            if (dialog == nullptr)
                return;
            HWND list = ::GetDlgItem(dialog, IDC_STATUS_LIST);
            for (int attempt = 0; attempt < 1000 && !ListHolds(list, "Waiting for exposure");
                 ++attempt)
                ::Sleep(10);
            ::ShowWindow(dialog, SW_RESTORE);
            ::Sleep(300); // the elapsed time shows a few seconds
            Picture(dialog, "capture");
            dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [&] { return plugin.Capture(false, (1u << 7) | (1u << 8), 0); });
}

void SimulatedSelection(HostPlugin& plugin) {
    WithHelper(
        [] {
            HWND dialog = WaitForWindow("Select Sensor");
            Picture(dialog, "select-two-sensors");
            dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [&] { return plugin.DisplayConfiguration(); });
}

// The selection dialog of a machine without sensors.
void SelectionDialog(const DeviceIdList& devices, const char* name) {
    SensorOptions options;
    WithHelper(
        [name] {
            HWND dialog = WaitForWindow("Select Sensor");
            Picture(dialog, name);
            dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [&] {
            ui::CSelectSensorDlg dialog(
                ui::SelectionMode::Normal, options,
                {[] { return true; }, [devices](DeviceIdList& list) { list = devices; }});
            return dialog.DoModal(nullptr);
        });
}

void PauseDialog() {
    WithHelper(
        [] {
            HWND dialog = WaitForWindow("Layout Capture Pause");
            Picture(dialog, "pause");
            dialog_reading::PressButton(dialog, IDCANCEL);
        },
        [] { return ui::CLayoutCapturePauseDlg().DoModal(nullptr); });
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Selects the page as a tab click does and waits until it shows.
bool ShowPage(HWND sheet, int index) {
    HWND before = CurrentPage(sheet);
    ::PostMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (CurrentPage(sheet) != before)
            return true;
        ::Sleep(10);
    }
    return false;
}

void PicturePages(HWND sheet) {
    const char* const names[] = {"options-general",
                                 "options-2000-processing",
                                 "options-2000-adjustments",
                                 "options-toviray-processing",
                                 "options-toviray-adjustments",
                                 "options-calibration"};
    Picture(sheet, names[0]);
    for (int page = 1; page < 6; ++page)
        if (ShowPage(sheet, page))
            Picture(sheet, names[page]);
    // The detection page asks for the password first.
    ::PostMessageA(sheet, PSM_SETCURSEL, 6, 0);
    if (HWND prompt = WaitForWindow("Password Required")) {
        ::SetDlgItemTextA(prompt, 19004, "radiofennel");
        Picture(prompt, "password");
        dialog_reading::PressButton(prompt, IDOK);
        for (int attempt = 0; attempt < 1000 && ::IsWindow(prompt); ++attempt)
            ::Sleep(10);
        Picture(sheet, "options-detection");
    }
    ::PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

void OptionsSheet(HostPlugin& plugin) {
    WithHelper(
        [] {
            if (HWND sheet = WaitForWindow("Sensor Options"))
                PicturePages(sheet);
        },
        [&] { plugin.DisplayOptions(); });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tovi_dialog_pictures <output directory> <simulated plug-in> "
                             "<data directory>\n");
        return 2;
    }
    outputDirectory = argv[1];
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    HostPlugin plugin;
    std::string error;
    if (!plugin.Load(argv[2], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    plugin.SetDirectories(argv[3]);
    plugin.PostMount();
    plugin.SensorDefinition(); // selects the first simulated sensor
    CaptureDialog(plugin);
    SimulatedSelection(plugin);
    OptionsSheet(plugin);
    plugin.PreUnmount();
    // Dialogs without data of the hardware, from this program's own copy.
    PluginModule::Instance().Reset();
    ui::SetDialogViews(nullptr);
    ui::PasswordGate::Module().Forget();
    SelectionDialog({}, "select-no-sensor");
    PauseDialog();
    return failures == 0 ? 0 : 1;
}
