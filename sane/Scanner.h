#pragma once

#include <sane/sane.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/Device.h"
#include "platform/Thread.h"
#include "plugin/ImageHandOff.h"
#include "sane/ScanSettings.h"

namespace tovi_sane {

class DeviceLease;

// An open sensor (a SANE handle): its options, and one scan at a time. The
// scan runs on a worker: it waits for the exposure, reads and corrects the
// frame and runs the family's chain, exactly as a plug-in capture does;
// sane_start returns when the image is ready, so reads never wait.
class Scanner {
public:
    Scanner(std::unique_ptr<DeviceLease> lease, ui::PageFamily family, SANE_Int dpi);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    ScanSettings& Settings() { return settings_; }
    // Changing an option during a scan would change what the scan uses.
    bool Scanning() const { return scanning_; }
    SANE_Status GetParameters(SANE_Parameters& parameters) const;
    SANE_Status Start();
    SANE_Status Read(SANE_Byte* data, SANE_Int maximum, SANE_Int& length);
    // Safe from a signal handler: atomics only. A worker at the sensor stops
    // at its next request or wait; an ended scan is wound up later.
    void Cancel();
    SANE_Status SetIoMode(SANE_Bool nonBlocking);
    SANE_Status GetSelectFd(SANE_Int& fd);

private:
    void Scan();
    SANE_Status ProcessFrame(std::unique_ptr<RawFrame> frame);
    void TakeImage(const HandOffResult& result);
    void Finish(SANE_Status status);
    void EndScan();

    std::unique_ptr<DeviceLease> lease_;
    ScanSettings settings_;
    LabelBitmaps labels_;
    std::unique_ptr<platform::Thread> worker_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    SANE_Status status_ = SANE_STATUS_GOOD;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> running_{false}; // a worker is at the sensor
    std::atomic<bool> stopped_{false}; // the channel was stopped: reopen before the next scan
    bool scanning_ = false;
    SANE_Parameters parameters_{};
    std::vector<std::uint8_t> lines_;
    std::size_t readAt_ = 0;
    int readyPipe_[2] = {-1, -1};
};

} // namespace tovi_sane
