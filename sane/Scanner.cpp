/*
 * Runs one SANE scan per handle. Start applies the record's capture settings, opens a ready pipe
 * and starts a time-critical worker, then blocks until the worker's Finish sets finished_. The
 * worker takes a frame, runs it through the hand-off chain and flattens the image into lines_,
 * which Read copies out from readAt_. Cancel only sets flags and asks the device to trigger and
 * stop. The thread, pipe and buffer are torn down by EndScan, which the next Start, a cancelled
 * Read and the destructor call; stopped_ makes the next Start reopen the device channel.
 */
#include "sane/Scanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hardware/DeviceStatus.h"
#include "plugin/SensorCapture.h"
#include "sane/Backend.h"

namespace tovi_sane {

namespace {

// Each open end is closed once and set to -1, so a second call, as EndScan makes after a failed
// Start, does nothing.
void ClosePipe(int (&pipe)[2]) {
    for (int& end : pipe)
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
}

// Top row first, as SANE frames run; 16-bit samples in the host's byte order.
std::vector<std::uint8_t> LinesOf16(const CKIPImage16Bit& image) {
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    // The size is computed in size_t so that width times height times two cannot wrap in 32 bits;
    // 1000 by 1500 pixels gives 3,000,000 bytes.
    std::vector<std::uint8_t> lines(std::size_t{width} * height * 2);
    // Output row y takes image row height-1-y, so for a height of 3 the rows are copied in the
    // order 2, 1, 0.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(&lines[std::size_t{y} * width * 2], image.GetRow(height - 1 - y),
                    std::size_t{width} * 2);
    return lines;
}

// The grey of each pixel's colour table entry, as the packed DIB shows it.
std::vector<std::uint8_t> LinesOf8(const CKIPImage& image) {
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    const std::vector<std::uint32_t>& table = image.GetColourTable();
    std::vector<std::uint8_t> lines(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Unlike LinesOf16 there is no flip: GetPixel's y is used in output order.
            const std::uint32_t index = image.GetPixel(x, y);
            // The grey is bits 8 to 15 of the table entry, so an entry of 0x00808080 gives 0x80;
            // an index past the table's end is used as the grey itself.
            lines[std::size_t{y} * width + x] = index < table.size()
                                                    ? static_cast<std::uint8_t>(table[index] >> 8)
                                                    : static_cast<std::uint8_t>(index);
        }
    return lines;
}

} // namespace

Scanner::Scanner(std::unique_ptr<DeviceLease> lease, ui::PageFamily family, SANE_Int dpi)
    : lease_(std::move(lease)), settings_(family, dpi) {
    Device& device = lease_->Get();
    SensorOptions& record = settings_.Record();
    // The device's identity goes into the record so that the hand-off request built from it names
    // this sensor.
    record.SetText(SensorOptions::DeviceName, device.FamilyKey());
    record.SetText(SensorOptions::DeviceId, device.InstanceId());
    record.SetText(SensorOptions::SensorId, device.SensorId());
}

Scanner::~Scanner() {
    Cancel();
    EndScan(); // joins a worker a cancel has stopped
}

SANE_Status Scanner::GetParameters(SANE_Parameters& parameters) const {
    if (scanning_) {
        // During a scan these are the exact sizes TakeImage set from the finished image.
        parameters = parameters_;
        return SANE_STATUS_GOOD;
    }
    // Before a scan the size depends on the exposure's orientation: not known yet.
    parameters = {};
    parameters.format = SANE_FRAME_GRAY;
    parameters.last_frame = SANE_TRUE;
    parameters.depth = settings_.SixteenBit() ? 16 : 8;
    // A line count of -1 tells the front end the count is unknown; pixels_per_line and
    // bytes_per_line stay 0.
    parameters.lines = -1;
    return SANE_STATUS_GOOD;
}

SANE_Status Scanner::Start() {
    // A cancelled scan may be restarted without reading it to the end; any other scan in progress
    // makes the call busy.
    if (scanning_ && !cancelled_)
        return SANE_STATUS_DEVICE_BUSY;
    // Clears whatever the previous scan left: its worker, pipe and lines.
    EndScan();
    Device& device = lease_->Get();
    // The channel is reopened only when a Cancel stopped it.
    if (stopped_ && device.Open() < 0)
        return SANE_STATUS_IO_ERROR;
    stopped_ = false;
    cancelled_ = false;
    // Clears the host flag that Cancel raised, or the new capture would stop at once.
    lease_->Host().cancelled = false;
    if (ApplyCaptureSettings(device, settings_.Record()) != nullptr)
        return SANE_STATUS_IO_ERROR;
    if (::pipe(readyPipe_) != 0)
        return SANE_STATUS_NO_MEM;
    ::fcntl(readyPipe_[0], F_SETFL, O_NONBLOCK);
    finished_ = false;
    scanning_ = true;
    // running_ is set before the worker starts, so a Cancel during the wait below reaches the
    // sensor.
    running_ = true;
    lines_.clear();
    readAt_ = 0;
    try {
        worker_ = std::make_unique<platform::Thread>([this] { Scan(); },
                                                     platform::ThreadPriority::TimeCritical);
    } catch (const std::runtime_error&) {
        // Closes the pipe and clears scanning_, leaving the handle as before the call.
        EndScan();
        return SANE_STATUS_NO_MEM;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Start blocks here until Finish, which is why Read never has to wait; status_ is read under
    // the same lock Finish wrote it with.
    done_.wait(lock, [this] { return finished_; });
    const SANE_Status status = status_;
    lock.unlock();
    worker_.reset();
    running_ = false;
    // Only a good scan stays open for reading; on any other status scanning_ is cleared at once.
    if (status != SANE_STATUS_GOOD)
        EndScan();
    return status;
}

void Scanner::Scan() {
    std::unique_ptr<RawFrame> frame;
    std::int32_t deviceStatus = 0;
    const FrameResult taken = AcquireFrame(lease_->Get(), frame, &deviceStatus);
    // A cancel is checked first, so a capture that the stop request broke off reports CANCELLED
    // and not an I/O error.
    if (cancelled_)
        return Finish(SANE_STATUS_CANCELLED);
    if (taken == FrameResult::CaptureFailed)
        // No exposure came: a front end's batch ends as at an empty feeder.
        return Finish(deviceStatus == kExposureTimeout ? SANE_STATUS_NO_DOCS
                                                       : SANE_STATUS_IO_ERROR);
    if (taken == FrameResult::NoImage)
        return Finish(SANE_STATUS_IO_ERROR);
    // Each path through Scan calls Finish once, so Start's wait always ends.
    Finish(ProcessFrame(std::move(frame)));
}

SANE_Status Scanner::ProcessFrame(std::unique_ptr<RawFrame> frame) {
    HandOffRequest request =
        HandOffRequestFor(lease_->Get(), settings_.Record(), settings_.SixteenBit(),
                          settings_.PermanentTeeth(), settings_.PrimaryTeeth());
    // labels_ is a member, so the same label bitmaps serve every scan of this handle.
    request.labels = &labels_;
    HandOffResult result;
    if (!ProcessBitmapToImage(std::move(frame), request, result))
        return SANE_STATUS_NO_MEM;
    TakeImage(result);
    return SANE_STATUS_GOOD;
}

void Scanner::TakeImage(const HandOffResult& result) {
    // The depth follows which image the chain returned, not the setting.
    const bool sixteenBit = result.image16 != nullptr;
    const std::uint32_t width = sixteenBit ? result.image16->GetWidth() : result.image8->GetWidth();
    const std::uint32_t height =
        sixteenBit ? result.image16->GetHeight() : result.image8->GetHeight();
    lines_ = sixteenBit ? LinesOf16(*result.image16) : LinesOf8(*result.image8);
    parameters_ = {};
    parameters_.format = SANE_FRAME_GRAY;
    parameters_.last_frame = SANE_TRUE;
    parameters_.depth = sixteenBit ? 16 : 8;
    parameters_.pixels_per_line = static_cast<SANE_Int>(width);
    parameters_.lines = static_cast<SANE_Int>(height);
    // For 16-bit samples a width of 1000 gives 2000 bytes per line.
    parameters_.bytes_per_line = static_cast<SANE_Int>(width * (sixteenBit ? 2 : 1));
}

void Scanner::Finish(SANE_Status status) {
    {
        // Status and flag are set together under the mutex so that Start's wait predicate never
        // sees one without the other.
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        finished_ = true;
    }
    const char ready = 1;
    if (::write(readyPipe_[1], &ready, 1) < 0) {
        // A front end that selects on it only waits longer; sane_read still answers.
    }
    done_.notify_all();
}

SANE_Status Scanner::Read(SANE_Byte* data, SANE_Int maximum, SANE_Int& length) {
    length = 0;
    // A cancelled scan is wound up here, outside any signal handler.
    if (cancelled_) {
        EndScan();
        return SANE_STATUS_CANCELLED;
    }
    if (!scanning_)
        return SANE_STATUS_INVAL;
    if (readAt_ >= lines_.size())
        return SANE_STATUS_EOF;
    // A negative maximum counts as 0; with 3000 bytes, readAt_ at 2500 and a maximum of 1024, 500
    // bytes are returned.
    const std::size_t count =
        std::min(lines_.size() - readAt_, static_cast<std::size_t>(std::max(maximum, 0)));
    std::memcpy(data, &lines_[readAt_], count);
    readAt_ += count;
    length = static_cast<SANE_Int>(count);
    return SANE_STATUS_GOOD;
}

void Scanner::Cancel() {
    // With no worker running only the flag is set: the next Read answers CANCELLED and the next
    // Start may proceed.
    cancelled_ = true;
    if (running_) {
        lease_->Host().cancelled = true;
        lease_->Get().RequestTrigger();
        lease_->Get().RequestStop();
        stopped_ = true;
    }
    // An ended scan is wound up by the next call that is not from a signal handler.
}

void Scanner::EndScan() {
    worker_.reset();
    ClosePipe(readyPipe_);
    lines_.clear();
    // Gives the image buffer's memory back between scans.
    lines_.shrink_to_fit();
    readAt_ = 0;
    scanning_ = false;
}

SANE_Status Scanner::SetIoMode(SANE_Bool nonBlocking) {
    // Reads never wait, in either mode; only a scan in progress takes a mode.
    if (!scanning_)
        return SANE_STATUS_INVAL;
    (void)nonBlocking;
    return SANE_STATUS_GOOD;
}

SANE_Status Scanner::GetSelectFd(SANE_Int& fd) {
    // The descriptor is valid only between Start and EndScan.
    if (!scanning_ || readyPipe_[0] < 0)
        return SANE_STATUS_INVAL;
    fd = readyPipe_[0];
    return SANE_STATUS_GOOD;
}

} // namespace tovi_sane
