// A host's actions decoded from bytes, performed through the exports against
// simulated sensors in virtual time, with the checks a careful host can make.

#include "fuzz/ExportSequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "hardware/DevMgr.h"
#include "hardware/Device.h"
#include "platform/Clock.h"
#include "platform/DeviceEnumeration.h"
#include "platform/GlobalMemory.h"
#include "platform/HeadlessMessageBoxes.h"
#include "platform/UsbDriver.h"
#include "platform/WindowSystem.h"
#include "plugin/PluginDeviceHost.h"
#include "plugin/PluginState.h"
#include "plugin/SedApi.h"
#include "plugin/ToviIFace.h"
#include "plugin/Translator.h"
#include "plugin/ui/DialogViews.h"
#include "plugin/ui/headless/HeadlessDialogViews.h"
#include "simulator/SimulatedDriver.h"
#include "tests/native/HeldClock.h"

SED_EXPORT void SED_CALL SEDSetSEDDir(const char*);
SED_EXPORT void SED_CALL SEDSetDevicesDir(const char*);
SED_EXPORT void SED_CALL SEDSetMainWindow(void*);
SED_EXPORT void SED_CALL SEDSetStatusCallback(StatusCallback);
SED_EXPORT void SED_CALL SEDSetImageCallback(void*);
SED_EXPORT void SED_CALL SEDSetTranslateCallback(TranslateCallback);
SED_EXPORT void SED_CALL SEDSetSensorID(int);
SED_EXPORT int SED_CALL SEDPostMount();
SED_EXPORT int SED_CALL SEDPreUnmount();
SED_EXPORT int SED_CALL SEDGetSEDVersion();
SED_EXPORT int SED_CALL SEDGetCurrentPort();
SED_EXPORT void SED_CALL SEDGetCurrentSensorID(char*, int);
SED_EXPORT void SED_CALL SEDGetCurrentSensorDefinition(char*, int);
SED_EXPORT void* SED_CALL SEDCaptureImage(unsigned, unsigned);
SED_EXPORT void* SED_CALL SEDCaptureImageNoPrompt(unsigned, unsigned);
SED_EXPORT void* SED_CALL SEDCaptureImage16(unsigned, unsigned);
SED_EXPORT void* SED_CALL SEDCaptureImageNoPrompt16(unsigned, unsigned);
SED_EXPORT void SED_CALL SEDGroupStarted();
SED_EXPORT int SED_CALL SEDGroupEnded();
SED_EXPORT int SED_CALL SEDUserTerminated();
SED_EXPORT int SED_CALL SEDTimedOut();
SED_EXPORT int SED_CALL SEDGetConfigurationAndOptionsSize();
SED_EXPORT void SED_CALL SEDGetConfigurationAndOptions(void*);
SED_EXPORT void SED_CALL SEDSetConfigurationAndOptions(const void*, unsigned);
SED_EXPORT int SED_CALL SEDDisplayConfiguration();
SED_EXPORT int SED_CALL SEDDisplayOptions();
SED_EXPORT int SED_CALL SEDAddNewSensor();
SED_EXPORT int SED_CALL SEDSwitchSensor();
SED_EXPORT int SED_CALL SEDImportNativeImage(int);
SED_EXPORT void SED_CALL SEDBGCStart();
SED_EXPORT void SED_CALL SEDBGCTerminate();
SED_EXPORT int SED_CALL SEDIsBGCActive();
SED_EXPORT int SED_CALL SEDGetBGCDiagnosticMessage(int);
SED_EXPORT int SED_CALL SEDReorientImage(int, int, int, int, int);
SED_EXPORT void SED_CALL SEDGetErrorMessage(char*, int);
SED_EXPORT void SED_CALL SEDGetCurrentStatus(char*, int);
SED_EXPORT int SED_CALL SEDGetNumberOfDiagnosticMessages();
SED_EXPORT void* SED_CALL SEDGetDiagnosticMessage(int);
SED_EXPORT void SED_CALL SEDResetDiagnosticMessages();
SED_EXPORT int SED_CALL SEDGetImageInfo(char*, int);
SED_EXPORT void SED_CALL SEDGetDICOMInfo(void*);
SED_EXPORT void* SED_CALL SEDReorientImageEx(void*, int, int, int, int);
SED_EXPORT void* SED_CALL SEDReorientImage16Ex(void*, int, int, int, int);

#if defined(_WIN32)
// The Windows module gets these names from its .def file; a test program links the entry points.
namespace {
void* SED_CALL SEDQuickCaptureImage(unsigned permanent, unsigned primary) {
    return SEDCaptureImageNoPrompt(permanent, primary);
}
void* SED_CALL SEDQuickCaptureImage16(unsigned permanent, unsigned primary) {
    return SEDCaptureImageNoPrompt16(permanent, primary);
}
void SED_CALL SEDResetBGCDiagnosticMessages() {
    SEDBGCTerminate();
}
int SED_CALL SEDGetNumberOfBGCDiagnosticMessages() {
    return SEDIsBGCActive();
}
int SED_CALL SEDReorientImage16(int a, int b, int c, int d, int e) {
    return SEDReorientImage(a, b, c, d, e);
}
} // namespace
#else
SED_EXPORT void* SED_CALL SEDQuickCaptureImage(unsigned, unsigned);
SED_EXPORT void* SED_CALL SEDQuickCaptureImage16(unsigned, unsigned);
SED_EXPORT void SED_CALL SEDResetBGCDiagnosticMessages();
SED_EXPORT int SED_CALL SEDGetNumberOfBGCDiagnosticMessages();
SED_EXPORT int SED_CALL SEDReorientImage16(int, int, int, int, int);
#endif

namespace export_sequence {

namespace {

// Bounds that keep one input well under a second.
constexpr std::size_t kMaxSteps = 20;
// Top-level captures kept per input: Decode still reads the bytes of a fourth or later capture
// step, then drops the step, and the dropped step does not count towards kMaxSteps.
constexpr unsigned kMaxCaptures = 3;
// Cap on steps armed for the status callback and on steps queued for timer ticks;
// ArmedReentries::Push and QueueTick silently drop any step past it.
constexpr std::size_t kMaxReentries = 8;
// Longest raw record a Raw change can carry: the length is a decoded word taken modulo 1401, and
// it shrinks further if the input runs out.
constexpr std::size_t kMaxRawRecord = 1400;
// A synthetic DIB's total size is 40 plus a decoded word modulo this, so it lies between 40 and
// 16423 bytes.
constexpr std::size_t kMaxSyntheticDib = 16384;
// DibFault rejects any DIB whose width or height is above this, and any that is zero or negative.
constexpr std::int32_t kMaxDibSide = 10000;
// Virtual time one export may take: a sensor that never exposes waits out its
// 600 s time-out, then the abort and the dark frame.
constexpr std::uint64_t kExportBoundMs = 1500000;
// Virtual time from WM_QUIT or the dialog's destruction to the capture's return.
constexpr std::uint64_t kPromptEndMs = 30000;
// Value of endAskedAt_ while nobody has asked the running capture to end; CheckPromptEnd does
// nothing while it holds.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// Most bytes DicomInfo lets SEDGetDICOMInfo write into the host's record, however large a size the
// record asks for.
constexpr std::size_t kDicomRecordSize = 1584;
// Bytes of one diagnostic entry that DiagnosticMessage searches for a terminating zero.
constexpr std::size_t kDiagnosticEntrySize = 132;
// Text that may appear in the error message only when a capture was refused while another capture
// was being attempted; ExpectReason fails on it in any other case.
const char* const kBusyText = "currently in process";
// The depths of the 8-bit image form: a turn without rotation copies a 1- or 24-bit picture.
constexpr std::initializer_list<std::uint16_t> kEightBitForms = {1, 8, 24};

// Depth that ReceiveDib demands of a capture's image: 16 bits for the 16-bit entry points and 8
// bits for the others.
std::uint16_t CaptureDepth(bool sixteenBit) {
    return sixteenBit ? 16 : 8;
}

// ---------------------------------------------------------------- the input

// The input byte by byte; zeros once it runs out.
class ByteReader {
public:
    // Reads the fuzz input forward from offset zero. Once the input runs out, each read returns
    // zeros rather than failing, so every decoder below works on an input of any length.
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // True once every byte has been read; Decode stops taking steps at that point.
    bool Empty() const { return offset_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[offset_++]; }
    // Reads one byte and reduces it modulo count, so count must not be zero. Below(8) on byte 14
    // gives 6.
    unsigned Below(unsigned count) { return Byte() % count; }
    bool Flag() { return (Byte() & 1) != 0; }
    // Little-endian: the first byte read is the low one. Bytes 0x34 then 0x12 give 0x1234.
    std::uint16_t Word() {
        const unsigned low = Byte();
        return static_cast<std::uint16_t>(low | static_cast<unsigned>(Byte()) << 8);
    }
    // Two words, low word first, so four bytes are read least significant first.
    std::uint32_t Dword() {
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    // Unlike Byte, this does not pad with zeros: it returns only the bytes still left, so the
    // vector can be shorter than count.
    std::vector<std::uint8_t> Bytes(std::size_t count) {
        const std::size_t taken = std::min(count, size_ - offset_);
        std::vector<std::uint8_t> bytes(data_ + offset_, data_ + offset_ + taken);
        offset_ += taken;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// One selector byte picks one value among zero, plus one, minus one, the two int32 extremes, a
// byte of 0 to 255, a single set bit, or four raw bytes. Selector 14 gives case 6; a next byte of
// 35 gives bit 35 % 32 = 3, so the result is 8.
std::int32_t Interesting(ByteReader& in) {
    switch (in.Below(8)) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return -1;
    case 3:
        return std::numeric_limits<std::int32_t>::min();
    case 4:
        return std::numeric_limits<std::int32_t>::max();
    case 5:
        return in.Byte();
    case 6:
        // For a shift of 31 the unsigned result converts to INT32_MIN.
        return static_cast<std::int32_t>(1u << in.Below(32));
    default:
        return static_cast<std::int32_t>(in.Dword());
    }
}

// A 32-bit value that is zero, one bit, all ones or four raw bytes. It feeds the two capture
// arguments and, reinterpreted as signed, the four reorient numbers.
std::uint32_t TeethMask(ByteReader& in) {
    switch (in.Below(4)) {
    case 0:
        return 0;
    case 1:
        return 1u << in.Below(32);
    case 2:
        return 0xFFFFFFFFu;
    default:
        return in.Dword();
    }
}

// The size of a host's text buffer: 0 (a null buffer), negative, tiny or up to 1 KiB.
int BufferSize(ByteReader& in) {
    // Case 1 gives -1 to -256. Case 2 gives 1 to 8. The default gives 0 to 1024.
    switch (in.Below(4)) {
    case 0:
        return 0;
    case 1:
        return -1 - static_cast<int>(in.Byte());
    case 2:
        return 1 + static_cast<int>(in.Below(8));
    default:
        return in.Word() % 1025;
    }
}

// Each enumerator's value indexes kOpNames, so an Op added or moved here must be matched there in
// the same position.
enum class Op : std::uint8_t {
    Capture,
    GroupStarted,
    GroupEnded,
    SetRecord,
    GetRecord,
    DisplayConfiguration,
    DisplayOptions,
    SensorDefinition,
    TextQuery,
    PlainExport,
    Setter,
    Reorient,
    Plug,
    Pull,
    Script,
    ArmCallback,
    QueueTick,
    Idle,
    InjectFault,
    CloseDialog,
    Quit,
};

// Names for reports and traces, indexed by an Op's underlying value: 21 entries, one per Op, in
// the enum's order.
const char* const kOpNames[] = {
    "capture",      "group started", "group ended", "set record",   "get record", "configuration",
    "options",      "definition",    "text query",  "plain export", "setter",     "reorient",
    "plug",         "pull",          "script",      "arm callback", "queue tick", "idle",
    "inject fault", "close dialog",  "WM_QUIT",
};

// What the host does between exports, and what it does from inside a capture.
constexpr Op kHostOps[] = {
    Op::Capture,        Op::GroupStarted,
    Op::GroupEnded,     Op::SetRecord,
    Op::GetRecord,      Op::DisplayConfiguration,
    Op::DisplayOptions, Op::SensorDefinition,
    Op::TextQuery,      Op::PlainExport,
    Op::Setter,         Op::Reorient,
    Op::Plug,           Op::Pull,
    Op::Script,         Op::ArmCallback,
    Op::QueueTick,      Op::Idle,
    Op::InjectFault,
};
// Steps run from the status callback or a timer tick while a capture is in flight. Unlike
// kHostOps, this list includes CloseDialog and Quit. It leaves out ArmCallback, QueueTick, Idle
// and Reorient, so a re-entered step never arms or queues a further one, and decoding recurses
// only one level.
constexpr Op kReentryOps[] = {
    Op::Capture,
    Op::SensorDefinition,
    Op::DisplayConfiguration,
    Op::DisplayOptions,
    Op::SetRecord,
    Op::GetRecord,
    Op::GroupStarted,
    Op::GroupEnded,
    Op::TextQuery,
    Op::Plug,
    Op::Pull,
    Op::Script,
    Op::InjectFault,
    Op::CloseDialog,
    Op::Quit,
    Op::PlainExport,
    Op::Setter,
};

// How SetRecord builds the record it passes to SEDSetConfigurationAndOptions. Only the fields that
// belong to the kind are filled in.
struct RecordChange {
    enum class Kind : std::uint8_t { Null, Raw, Edited, SelectSensor, Pause, Defaults, Truncated };
    // Defaults is also what a Step that never decoded a record carries.
    Kind kind = Kind::Defaults;
    // Raw: the bytes exactly as decoded, before KeepQuick.
    std::vector<std::uint8_t> raw;
    // Edited: pairs of a 4-aligned offset and an int32, each written over the current record.
    std::vector<std::pair<std::size_t, std::int32_t>> edits;
    // Null: the size passed with it; Truncated: the bytes kept.
    unsigned size = 0;
    // SelectSensor: which plugged sensor; Pause: on when odd.
    unsigned index = 0;
};

// The simulated sensor to attach, and the faults its presence on the bus should show.
struct SensorPlan {
    enum class Exposure : std::uint8_t { Normal, Quick, Never };
    // Chooses the ToviRay simulator rather than the 2000 one. SensorIdOf and SelectingRecord
    // follow the same choice.
    bool toviRay = false;
    Exposure exposure = Exposure::Normal;
    bool memoryPresent = true;
    // 0 to 3; PresenceOf appends it to the serial text.
    unsigned serial = 0;
    // Milliseconds of virtual time after plugging before the sensor appears; PresenceOf adds it to
    // Now().
    std::optional<std::uint64_t> arrivalDelay;
    std::optional<std::uint64_t> unplugAfterArming;
    // Number of a driver request that is made to fail.
    std::optional<std::uint32_t> failingRequest;

    // True only for a sensor that exposes, has memory and has no arrival, unplug or request fault.
    // While one such sensor is plugged and nothing disturbed the run, HostCapture demands an
    // image.
    bool Plain() const {
        return exposure != Exposure::Never && memoryPresent && !arrivalDelay &&
               !unplugAfterArming && !failingRequest;
    }
};

// Where Reorient's input DIB comes from, and how it is damaged or built.
struct DibPlan {
    enum class Source : std::uint8_t { None, Captured, Mangled, Synthetic };
    // None gives an empty vector. Captured gives the last valid image of that depth, or GreyDib.
    // Mangled gives the same, then pokes and a truncation. Synthetic gives a header built from the
    // fields below.
    Source source = Source::None;
    bool sixteenBit = false;
    // Pairs of offset and byte value. Mangle wraps each offset modulo the DIB's size.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pokes;
    // When set, the DIB is cut to at most this many bytes; it is never grown.
    std::optional<std::uint16_t> keptBytes;
    // A synthetic DIB's header and size.
    std::int32_t width = 0, height = 0;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0, colours = 0;
    // Forty bytes, which is only room for the header.
    std::size_t size = 40;
};

// Which status calls may start an armed step: on which thread, and with which code.
struct CallbackFilter {
    enum class Thread : std::uint8_t { Any, Ui, Worker };
    Thread thread = Thread::Any;
    int code = -1; // any
};

// One decoded host action. The meaning of variant, first, second, numbers and bufferSize depends
// on op, as DecodeStep fills them.
struct Step {
    Op op = Op::GroupStarted;
    std::uint8_t variant = 0;
    std::uint32_t first = 0, second = 0;
    std::int32_t numbers[5] = {};
    int bufferSize = 0;
    RecordChange record;
    SensorPlan sensor;
    DibPlan dib;
    CallbackFilter filter;
    // Set for ArmCallback and QueueTick: the step to run later from inside a capture. It is
    // shared, and never changed after decoding.
    std::shared_ptr<const Step> reentry;
};

// Bits of the input's first byte, read by SetUp, which acts on the flags in its own fixed order
// rather than in the order of these bits.
enum SetupFlag : std::uint8_t {
    kAttach2000 = 1,
    kAttachToviRay = 2,
    k2000NeverExposes = 4,
    kStatusCallback = 8,
    kHostTimer = 16,
    kPostMount = 32,
    kPauseOption = 64,
    kMainWindow = 128,
};

struct Program {
    std::uint8_t setup = 0;
    // Timer period in milliseconds, from 100 to 3000 in steps of 100. It is used only when
    // kHostTimer is set.
    unsigned timerPeriod = 100;
    std::vector<Step> steps;
};

// The first byte picks one of the seven kinds in declaration order. Only the bytes that kind needs
// are read after it.
RecordChange DecodeRecord(ByteReader& in) {
    RecordChange change;
    change.kind = static_cast<RecordChange::Kind>(in.Below(7));
    switch (change.kind) {
    case RecordChange::Kind::Null:
        change.size = in.Word();
        break;
    case RecordChange::Kind::Raw: {
        const bool versioned = in.Flag();
        change.raw = in.Bytes(in.Word() % (kMaxRawRecord + 1));
        // With the flag set, the first four bytes are overwritten with the version word, so
        // KeepQuick also reaches this raw record. Records shorter than four bytes keep their bytes
        // unchanged.
        if (versioned && change.raw.size() >= 4)
            std::memcpy(change.raw.data(), &SensorOptions::kVersion, 4);
        break;
    }
    case RecordChange::Kind::Edited:
        // One to four edits. Each lands at a 4-byte-aligned offset inside the record's size.
        for (unsigned count = 1 + in.Below(4); count > 0; --count) {
            const std::size_t offset = in.Below(SensorOptions::kSize / 4) * 4;
            change.edits.emplace_back(offset, Interesting(in));
        }
        break;
    case RecordChange::Kind::SelectSensor:
    case RecordChange::Kind::Pause:
        change.index = in.Byte();
        break;
    case RecordChange::Kind::Truncated:
        // Zero up to the full record size, both ends included.
        change.size = in.Word() % (SensorOptions::kSize + 1);
        break;
    case RecordChange::Kind::Defaults:
        break;
    }
    return change;
}

// The kind byte has these fields: bit 0 selects ToviRay; bits 1 and 2 select exposure (1 Quick, 2
// Never, 0 or 3 Normal); bit 3 removes memory, but only from a 2000 sensor; bits 4 and 5 give the
// serial. Kind 0x1A decodes to a 2000 sensor with Quick exposure, no memory and serial 1. A second
// byte switches the three faults on.
SensorPlan DecodeSensor(ByteReader& in) {
    SensorPlan plan;
    const std::uint8_t kind = in.Byte();
    plan.toviRay = (kind & 1) != 0;
    const unsigned exposure = (kind >> 1) & 3;
    plan.exposure = exposure == 1   ? SensorPlan::Exposure::Quick
                    : exposure == 2 ? SensorPlan::Exposure::Never
                                    : SensorPlan::Exposure::Normal;
    plan.memoryPresent = (kind & 8) == 0 || plan.toviRay;
    plan.serial = (kind >> 4) & 3;
    const std::uint8_t faults = in.Byte();
    if ((faults & 1) != 0)
        plan.arrivalDelay = 100u * (1u + in.Byte());
    if ((faults & 2) != 0)
        plan.unplugAfterArming = 50u * in.Byte();
    if ((faults & 4) != 0)
        plan.failingRequest = 1u + in.Word() % 512;
    return plan;
}

// The kind byte has these fields: bits 0 and 1 give the source; bit 2 gives the depth; bit 3 keeps
// pokes within the first 64 bytes, or, for a synthetic DIB, reads an explicit colour count; bit 4
// asks for a truncation.
DibPlan DecodeDib(ByteReader& in) {
    static const std::uint16_t kBitCounts[] = {1, 4, 8, 16, 24, 32, 0, 15};
    DibPlan plan;
    const std::uint8_t kind = in.Byte();
    plan.source = static_cast<DibPlan::Source>(kind & 3);
    plan.sixteenBit = (kind & 4) != 0;
    if (plan.source == DibPlan::Source::Mangled) {
        for (unsigned count = in.Below(5); count > 0; --count) {
            const std::uint16_t offset = (kind & 8) != 0 ? in.Below(64) : in.Word();
            plan.pokes.emplace_back(offset, in.Byte());
        }
        if ((kind & 16) != 0)
            plan.keptBytes = in.Word();
    } else if (plan.source == DibPlan::Source::Synthetic) {
        // Signed bytes, so a synthetic DIB can have a zero, negative or small side, from -128 to
        // 127.
        plan.width = static_cast<std::int8_t>(in.Byte());
        plan.height = static_cast<std::int8_t>(in.Byte());
        // The table also holds the depths 0 and 15, which DibFault never accepts.
        plan.bitCount = kBitCounts[in.Below(8)];
        plan.compression = in.Below(4);
        plan.colours = (kind & 8) != 0 ? in.Word() : 0;
        plan.size = 40 + in.Word() % kMaxSyntheticDib;
    }
    return plan;
}

// One byte chooses both parts: choice % 3 is the thread and choice / 3 % 6 indexes the codes.
// Choice 17 gives thread 2 (Worker) and code index 5, which is code 8.
CallbackFilter DecodeFilter(ByteReader& in) {
    static const int kCodes[] = {-1, 0, 5, 6, 7, 8};
    const std::uint8_t choice = in.Byte();
    CallbackFilter filter;
    filter.thread = static_cast<CallbackFilter::Thread>(choice % 3);
    filter.code = kCodes[choice / 3 % 6];
    return filter;
}

// Declared ahead because DecodeReentry and DecodeStep call each other.
Step DecodeStep(ByteReader& in, Op op);

// A step for use inside a capture, drawn only from kReentryOps and decoded with the same rules as
// a host step.
std::shared_ptr<const Step> DecodeReentry(ByteReader& in) {
    const Op op = kReentryOps[in.Below(static_cast<unsigned>(std::size(kReentryOps)))];
    return std::make_shared<const Step>(DecodeStep(in, op));
}

// The count must not exceed the five slots of numbers.
void DecodeNumbers(ByteReader& in, Step& step, int count) {
    for (int index = 0; index < count; ++index)
        step.numbers[index] = Interesting(in);
}

// The variant (0 to 20) is the case PlainExport switches on. Only variants 8, 14, 18, 15, 16 and
// 20 read more bytes.
void DecodePlainExport(ByteReader& in, Step& step) {
    step.variant = static_cast<std::uint8_t>(in.Below(21));
    switch (step.variant) {
    case 8:
    case 14:
    case 18:
        DecodeNumbers(in, step, 1);
        break;
    case 15:
    case 16:
        DecodeNumbers(in, step, 5);
        break;
    case 20:
        // For DicomInfo, first says whether the host passes a record at all, and second is the
        // size written into that record (0 to 3000).
        step.first = in.Byte() & 1;
        step.second = in.Word() % 3001;
        break;
    default:
        break;
    }
}

// Reads only the bytes its op needs, so how far the input advances depends on the op. Ops with no
// data, such as GroupStarted, read nothing.
Step DecodeStep(ByteReader& in, Op op) {
    Step step;
    step.op = op;
    switch (op) {
    case Op::Capture:
        step.variant = in.Byte();
        step.first = TeethMask(in);
        step.second = TeethMask(in);
        break;
    case Op::SetRecord:
        step.record = DecodeRecord(in);
        break;
    case Op::GetRecord:
    case Op::Setter:
        step.variant = in.Byte();
        step.first = in.Byte();
        // SEDSetSensorID takes this value when the setter's variant is 6 modulo 7.
        step.numbers[0] = op == Op::Setter ? Interesting(in) : 0;
        break;
    case Op::SensorDefinition:
        step.bufferSize = BufferSize(in);
        break;
    case Op::TextQuery:
        step.variant = static_cast<std::uint8_t>(in.Below(4));
        step.bufferSize = BufferSize(in);
        break;
    case Op::PlainExport:
        DecodePlainExport(in, step);
        break;
    case Op::Reorient:
        step.variant = in.Byte();
        step.dib = DecodeDib(in);
        for (int index = 0; index < 4; ++index)
            step.numbers[index] = static_cast<std::int32_t>(TeethMask(in));
        break;
    case Op::Plug:
        step.sensor = DecodeSensor(in);
        break;
    case Op::Pull:
    case Op::Idle:
    case Op::Quit:
        step.first = in.Byte();
        break;
    case Op::Script:
        step.variant = static_cast<std::uint8_t>(in.Below(7));
        step.first = in.Byte();
        break;
    case Op::ArmCallback:
        step.filter = DecodeFilter(in);
        step.reentry = DecodeReentry(in);
        break;
    case Op::QueueTick:
        step.reentry = DecodeReentry(in);
        break;
    case Op::InjectFault:
        step.variant = static_cast<std::uint8_t>(in.Below(4));
        step.first = in.Word() % 4096;
        break;
    case Op::GroupStarted:
    case Op::GroupEnded:
    case Op::DisplayConfiguration:
    case Op::DisplayOptions:
    case Op::CloseDialog:
        break;
    }
    return step;
}

// Byte 0 holds the setup flags and byte 1 the timer period. After that, steps follow until the
// input is empty or there are 20 steps. Each step starts with one byte that selects its op from
// kHostOps.
Program Decode(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    Program program;
    program.setup = in.Byte();
    program.timerPeriod = 100 * (1 + in.Below(30));
    unsigned captures = 0;
    while (!in.Empty() && program.steps.size() < kMaxSteps) {
        // A step can also begin on the last byte, with all its operands read as zeros.
        Step step = DecodeStep(in, kHostOps[in.Below(static_cast<unsigned>(std::size(kHostOps)))]);
        if (step.op == Op::Capture && ++captures > kMaxCaptures)
            continue;
        program.steps.push_back(std::move(step));
    }
    return program;
}

// ---------------------------------------------------------------- host-side helpers

template <typename T> T FieldAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // There is no bounds check: callers must make sure that offset plus sizeof(T) bytes exist in
    // the vector.
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T> void PutField(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    // A write that would not fit is skipped entirely, so edits past the end of a short or
    // truncated record vanish.
    if (offset + sizeof value <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Colour-table bytes after the header of a DIB of that depth.
std::uint64_t PaletteBytes(std::uint16_t bits, std::uint32_t compression, std::uint32_t colours) {
    if (bits <= 8)
        return (colours == 0 ? 1ull << bits : colours) * 4ull;
    if (bits == 16 && compression == 3)
        return 12;
    return colours * 4ull;
}

// Why a DIB handed to the host is not a packed DIB of one of the depths; empty when it is.
std::string DibFault(const std::vector<std::uint8_t>& dib,
                     std::initializer_list<std::uint16_t> depths) {
    // The BITMAPINFOHEADER fields read here are size at 0, width at 4, height at 8, bit count at
    // 14, compression at 16 and colours used at 32. The checks run in order, and the first failure
    // is the one reported.
    if (dib.size() < 40)
        return "a DIB of " + std::to_string(dib.size()) + " bytes";
    const auto headerSize = FieldAt<std::uint32_t>(dib, 0);
    const auto width = FieldAt<std::int32_t>(dib, 4), height = FieldAt<std::int32_t>(dib, 8);
    const auto bits = FieldAt<std::uint16_t>(dib, 14);
    const auto compression = FieldAt<std::uint32_t>(dib, 16);
    const auto colours = FieldAt<std::uint32_t>(dib, 32);
    if (headerSize != 40)
        return "header size " + std::to_string(headerSize);
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide)
        return "size " + std::to_string(width) + " x " + std::to_string(height);
    if (std::find(depths.begin(), depths.end(), bits) == depths.end())
        return std::to_string(bits) + " bits per pixel";
    if (bits <= 8 && colours > (1u << bits))
        return std::to_string(colours) + " palette entries";
    // Each row is padded to 4 bytes, computed in 64 bits so that 10000 pixels at 32 bits cannot
    // overflow. A width of 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    // Header, palette and every row must fit in the block. The 8-bit GreyDib needs 40 + 1024 + 24
    // * 16 = 1448 bytes.
    const std::uint64_t needed =
        40 + PaletteBytes(bits, compression, colours) + stride * static_cast<std::uint64_t>(height);
    if (needed > dib.size())
        return "a block of " + std::to_string(dib.size()) + " bytes for " + std::to_string(needed);
    return {};
}

// Copies the whole block as the platform sizes it, which may be more than the DIB inside. When the
// lock yields nothing, the result is empty, and DibFault then reports "a DIB of 0 bytes".
std::vector<std::uint8_t> BlockBytes(platform::GlobalHandle block) {
    std::vector<std::uint8_t> bytes;
    const auto* data = static_cast<const std::uint8_t*>(platform::GlobalLockBlock(block));
    if (data == nullptr)
        return bytes;
    bytes.assign(data, data + platform::GlobalBlockSize(block));
    platform::GlobalUnlockBlock(block);
    return bytes;
}

// A zeroed global block holding a copy of the bytes. If allocation fails, the empty handle is
// returned and nothing is copied.
platform::OwnedGlobalBlock BlockOf(const std::vector<std::uint8_t>& bytes) {
    platform::OwnedGlobalBlock block(platform::GlobalAllocZeroed(bytes.size()));
    if (!block)
        return block;
    std::memcpy(platform::GlobalLockBlock(block.get()), bytes.data(), bytes.size());
    platform::GlobalUnlockBlock(block.get());
    return block;
}

// Sets the header size to 40 and planes to 1. Every other header field stays as the caller left
// it, which is zero in the vectors built below. Through PutField, any field that does not fit is
// skipped.
void PutDibHeader(std::vector<std::uint8_t>& dib, std::int32_t width, std::int32_t height,
                  std::uint16_t bitCount, std::uint32_t compression, std::uint32_t colours) {
    PutField<std::uint32_t>(dib, 0, 40);
    PutField(dib, 4, width);
    PutField(dib, 8, height);
    PutField<std::uint16_t>(dib, 12, 1);
    PutField(dib, 14, bitCount);
    PutField(dib, 16, compression);
    PutField(dib, 32, colours);
}

// A well-formed grey DIB, for hosts that turn an image before any capture.
std::vector<std::uint8_t> GreyDib(bool sixteenBit) {
    // A 24 x 16 image with a stride of 24 bytes at 8 bits or 48 at 16 bits. The 8-bit form takes
    // 1448 bytes and the 16-bit form 808.
    const std::int32_t width = 24, height = 16;
    const std::uint16_t bits = sixteenBit ? 16 : 8;
    const std::size_t palette = sixteenBit ? 0 : 1024;
    const std::size_t stride = (width * bits / 8 + 3) / 4 * 4;
    std::vector<std::uint8_t> dib(40 + palette + stride * height);
    PutDibHeader(dib, width, height, bits, 0, 0);
    // Palette entry i is blue, green and red all equal to i, with the reserved byte left at zero.
    for (std::size_t entry = 0; entry < palette / 4; ++entry)
        std::memset(dib.data() + 40 + entry * 4, static_cast<int>(entry), 3);
    for (std::size_t index = 40 + palette; index < dib.size(); ++index)
        dib[index] = static_cast<std::uint8_t>(index * 7);
    return dib;
}

// The header follows the plan whether or not the size matches it, so width, depth and pixel bytes
// can disagree, as decoded.
std::vector<std::uint8_t> SyntheticDib(const DibPlan& plan) {
    std::vector<std::uint8_t> dib(plan.size);
    PutDibHeader(dib, plan.width, plan.height, plan.bitCount, plan.compression, plan.colours);
    for (std::size_t index = 40; index < dib.size(); ++index)
        dib[index] = static_cast<std::uint8_t>(index * 13);
    return dib;
}

void Mangle(std::vector<std::uint8_t>& dib, const DibPlan& plan) {
    // Pokes are skipped on an empty DIB; otherwise each offset wraps, so offset 1000 on a 808-byte
    // DIB lands at 192.
    for (const auto& [offset, value] : plan.pokes)
        if (!dib.empty())
            dib[offset % dib.size()] = value;
    if (plan.keptBytes)
        dib.resize(std::min<std::size_t>(dib.size(), *plan.keptBytes));
}

// The mask sizes and the logging switch: a record that reaches them stays quick and writes no
// files.
void KeepQuick(std::vector<std::uint8_t>& record) {
    static const std::size_t kMaskFields[] = {236, 240, 248, 260, 324, 336, 348, 356,
                                              360, 364, 368, 372, 376, 380, 448, 452,
                                              460, 472, 480, 484, 488, 492};
    // Records without the version word, including any under four bytes, go to the module
    // unchanged.
    if (record.size() < 4 || FieldAt<std::int32_t>(record, 0) != SensorOptions::kVersion)
        return;
    // Each listed field that fits becomes its unsigned value modulo 8, so it ends up between 0 and
    // 7.
    for (std::size_t offset : kMaskFields)
        if (offset + 4 <= record.size())
            PutField(record, offset,
                     static_cast<std::int32_t>(FieldAt<std::uint32_t>(record, offset) % 8));
    PutField<std::int32_t>(record, SensorOptions::EnableLogging, 0);
}

// A host's text buffer: null for size 0, otherwise at least as large as the
// size passed, with a guard behind it.
class TextBuffer {
public:
    // Size 0 has no storage and Data returns null. A negative size gets only the 8 guard bytes. A
    // positive size gets size plus 8. Every byte starts as 0x7f.
    explicit TextBuffer(int size)
        : size_(size),
          bytes_(size == 0 ? 0 : static_cast<std::size_t>(std::max(size, 0)) + 8, '\x7f') {}
    char* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    int Size() const { return size_; }
    // Empty when nothing was written past the size and the text, if any was
    // written (a failing export leaves the buffer alone), ends inside it.
    std::string Fault() const {
        // For size 5 the vector has 13 bytes, and indices 5 to 12 must still hold 0x7f. For size
        // -3 all 8 bytes are guards, so any write at all is reported.
        const std::size_t size = static_cast<std::size_t>(std::max(size_, 0));
        for (std::size_t index = size; index < bytes_.size(); ++index)
            if (bytes_[index] != '\x7f')
                return "written past a buffer of " + std::to_string(size_);
        const bool untouched =
            std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size),
                        [](char c) { return c == '\x7f'; });
        // A terminator is demanded only when the export wrote somewhere inside the size. A buffer
        // that was left completely alone passes.
        if (size > 0 && !untouched && std::memchr(bytes_.data(), 0, size) == nullptr)
            return "no terminator in a buffer of " + std::to_string(size_);
        return {};
    }

private:
    int size_;
    std::vector<char> bytes_;
};

std::string ErrorText() {
    // Zeroed first, so an export that writes nothing still yields an empty, terminated text.
    char text[1024] = {};
    SEDGetErrorMessage(text, sizeof text);
    return text;
}

PluginState& State() {
    // The module's global state, read directly for the pause settings and the installed status
    // callback.
    return PluginModule::Instance().state;
}

// ---------------------------------------------------------------- translators

void SED_CALL MarkTranslation(const char* text, char* out, int size) {
    // Writes "T:" before the text, cut to the size given. A null text is treated as empty.
    if (size > 0)
        std::snprintf(out, static_cast<std::size_t>(size), "T:%s", text != nullptr ? text : "");
}

void SED_CALL ShortTranslation(const char* text, char* out, int size) {
    // Writes at most three characters and a terminator: "Downloading" into a buffer of 100 becomes
    // "Dow".
    if (size > 0)
        std::snprintf(out, static_cast<std::size_t>(std::min(size, 4)), "%s",
                      text != nullptr ? text : "");
}

void SED_CALL EmptyTranslation(const char*, char* out, int size) {
    // An empty translation. Nothing is written when size is zero or negative.
    if (size > 0)
        out[0] = 0;
}

// Only its address is handed to SEDSetImageCallback; it is never read or written here.
int imageCallbackTarget = 0;

// ---------------------------------------------------------------- process-wide pieces

// The installed plug-in data and a module folder, made once for the process.
class InstalledData {
public:
    // One temporary tree per process, named after the steady clock. It holds data/Devices,
    // module/Devices and a copy of settings.xml. Only a failure of that copy is reported; any
    // error from creating the folders is overwritten by the copy's result.
    InstalledData(const std::string& resources, const FailureReport& fail) {
        namespace fs = std::filesystem;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() / ("tovi-export-sequence-" + std::to_string(stamp));
        std::error_code error;
        fs::create_directories(root_ / "data" / "Devices", error);
        fs::create_directories(root_ / "module" / "Devices", error);
        fs::copy_file(fs::path(resources) / "settings.xml", root_ / "data" / "settings.xml",
                      fs::copy_options::overwrite_existing, error);
        if (error)
            fail("no settings.xml in " + resources + ": " + error.message());
        dataDirectory = (root_ / "data").string();
        devicesDirectory = (root_ / "data" / "Devices").string();
        moduleDirectory = (root_ / "module").string();
    }
    // Removes the whole tree and ignores errors.
    ~InstalledData() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    InstalledData(const InstalledData&) = delete;
    InstalledData& operator=(const InstalledData&) = delete;

    std::string dataDirectory, devicesDirectory, moduleDirectory;

private:
    std::filesystem::path root_;
};

// Turns an export that never returns into a report; nothing can go on after it.
class Watchdog {
public:
    // thread_ is declared last, so the watcher starts only after the mutex, the flag and the limit
    // are constructed.
    Watchdog(FailureReport fail, unsigned seconds)
        : fail_(std::move(fail)), limit_(seconds), thread_([this] { Watch(); }) {}
    // stop_ is set under the lock and the watcher is then woken, so its next loop test sees it.
    // Joining waits out at most one 200 ms wait.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Restarts the real-time deadline from now for the named export. Arming again replaces both
    // the name and the deadline.
    void Arm(std::string what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = std::move(what);
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_.reset();
    }

private:
    // Checks at least every 200 ms of real time. Once a deadline passes, it reports the overrun
    // and aborts the whole process, because the stuck export holds the calling thread and cannot
    // be unwound.
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (deadline_ && std::chrono::steady_clock::now() > *deadline_) {
                fail_(what_ + " did not return within " + std::to_string(limit_.count()) +
                      " s of real time");
                std::abort();
            }
        }
    }

    FailureReport fail_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string what_;
    std::thread thread_;
};

class ModuleFolderHost : public PluginDeviceHost {
public:
    // Hands the device manager the temporary module folder in place of the host's own.
    explicit ModuleFolderHost(std::string folder) : folder_(std::move(folder)) {}
    std::string ModuleDirectory() const override { return folder_; }

private:
    std::string folder_;
};

// ---------------------------------------------------------------- one input's world

// The ports a host process gives the module, and a fresh module over them.
class Ports {
public:
    // Order matters. The module is reset, then the headless message boxes, clock, driver (as both
    // USB driver and enumerator) and dialog views are installed. Then the data folder is set and
    // the live-device baseline is taken, and only then are the manager and controller built, so
    // every device they create counts above the baseline.
    explicit Ports(const InstalledData& data) {
        PluginModule::Instance().Reset();
        auto ownedBoxes = std::make_unique<platform::HeadlessMessageBoxes>();
        boxes = ownedBoxes.get();
        platform::SetMessageBoxes(std::move(ownedBoxes));
        platform::SetClock(clock);
        platform::SetUsbDriver(driver);
        platform::SetDeviceEnumerator(driver);
        ui::SetDialogViews(views);
        SEDSetSEDDir(data.dataDirectory.c_str());
        liveBaseline = Device::LiveDevices();
        manager =
            std::make_unique<CDevMgr>(std::make_shared<ModuleFolderHost>(data.moduleDirectory));
        PluginModule::Instance().SetController(std::make_unique<CToviIFace>(*manager, nullptr));
    }
    // Undoes the constructor in reverse, after the controller and manager have gone.
    ~Ports() {
        ReleaseModule();
        ui::SetDialogViews(nullptr);
        platform::SetDeviceEnumerator(nullptr);
        platform::SetUsbDriver(nullptr);
        platform::SetClock(nullptr);
        platform::SetMessageBoxes(nullptr);
        PluginModule::Instance().Reset();
    }
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // The thread that builds the ports, which is the thread running the sequence, is exempted from
    // holds, so only other threads' sleeps can be held back.
    static std::shared_ptr<capture_testing::HeldClock> MakeClock() {
        auto made = std::make_shared<capture_testing::HeldClock>();
        made->NeverHold(std::this_thread::get_id());
        return made;
    }

    // The controller goes before the manager whose devices it may hold.
    void ReleaseModule() {
        // Safe to call twice: TearDown calls it, and the destructor calls it again.
        if (!manager)
            return;
        PluginModule::Instance().SetController(nullptr);
        manager.reset();
    }

    // Asked to end a capture, the UI thread needs real time to tell the worker, whose
    // virtual time would otherwise run ahead meanwhile: its sleeps wait for the word.
    std::shared_ptr<capture_testing::HeldClock> clock = MakeClock();
    // The same simulator serves as USB driver and device enumerator, and it is where Plug, Pull
    // and InjectFault act.
    std::shared_ptr<simulator::SimulatedDriver> driver =
        std::make_shared<simulator::SimulatedDriver>();
    std::shared_ptr<ui::HeadlessDialogViews> views = std::make_shared<ui::HeadlessDialogViews>();
    // Owned by the platform after installation; this pointer is kept only to script answers.
    platform::HeadlessMessageBoxes* boxes = nullptr;
    std::unique_ptr<CDevMgr> manager;
    // Devices alive before the manager existed. CheckReleased and TearDown compare against it.
    std::int32_t liveBaseline = 0;
};

platform::MessageResult HostProcedure(platform::WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) {
    // The host window does nothing of its own; every message gets default handling.
    return platform::CurrentWindowSystem()->DefaultProcedure(window, message, wParam, lParam);
}

// The host's hidden window; its timer ticks on the UI thread whenever that
// thread serves its messages, a capture's modal loop included.
class HostWindow {
public:
    // If creating the window fails, window_ stays 0, and the timer and destruction are then
    // skipped.
    HostWindow() : windows_(platform::CurrentWindowSystem()) {
        windows_->RegisterWindowClass("ExportSequenceHost", &HostProcedure);
        std::uint32_t error = 0;
        window_ = windows_->CreateHiddenWindow("ExportSequenceHost", error);
    }
    ~HostWindow() {
        if (window_ == 0)
            return;
        windows_->StopTimer(window_, kTimerId);
        windows_->DestroyHiddenWindow(window_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The tick callback and its context are handed to the window system, which runs the callback
    // on the UI thread.
    void StartTimer(unsigned period, platform::TimerCallback tick, void* context) {
        if (window_ != 0)
            windows_->StartTimer(window_, kTimerId, period, tick, context);
    }
    platform::WindowHandle Handle() const { return window_; }

private:
    // Fixed timer identifier, used both to start and to stop the single timer.
    static constexpr std::uintptr_t kTimerId = 7;
    std::shared_ptr<platform::WindowSystem> windows_;
    platform::WindowHandle window_ = 0;
};

// Status codes as the host's callback saw them, from both threads.
class StatusLog {
public:
    // Locked because the status callback runs on both the UI thread and the capture's worker.
    void Add(int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.push_back(code);
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_.size();
    }
    // Counts code among entries at or after mark, with mark clamped to the log's size. For codes
    // {5, 0, 6, 0} and mark 2, the count for 0 is 1.
    std::size_t CountFrom(std::size_t mark, int code) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(
            std::count(codes_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, codes_.size())),
                       codes_.end(), code));
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> codes_;
};

// What the status callback does on one of its next calls.
class ArmedReentries {
public:
    // Steps past kMaxReentries are dropped without notice.
    void Push(const CallbackFilter& filter, std::shared_ptr<const Step> step) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (armed_.size() < kMaxReentries)
            armed_.emplace_back(filter, std::move(step));
    }
    // Removes and returns the oldest armed step whose filter fits, or null. Ui matches only on the
    // UI thread and Worker only off it, so a Worker filter never fires on the UI thread.
    std::shared_ptr<const Step> Take(int code, bool onUiThread) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto entry = armed_.begin(); entry != armed_.end(); ++entry) {
            const CallbackFilter& filter = entry->first;
            const bool threadMatches = filter.thread == CallbackFilter::Thread::Any ||
                                       (filter.thread == CallbackFilter::Thread::Ui) == onUiThread;
            if (threadMatches && (filter.code < 0 || filter.code == code)) {
                std::shared_ptr<const Step> step = std::move(entry->second);
                armed_.erase(entry);
                return step;
            }
        }
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<CallbackFilter, std::shared_ptr<const Step>>> armed_;
};

// A record of a plug. Pull clears plugged, but entries are never removed, so plugs_ only grows
// during a run.
struct PluggedSensor {
    std::string path;
    std::string instanceId;
    SensorPlan plan;
    bool plugged = true;
};

class SequenceRun;
// OnStatus has no context argument, so the callback reaches the active run through this pointer.
// It is null outside Perform, and then status calls are ignored.
std::atomic<SequenceRun*> runningSequence{nullptr};

// One input performed: the set-up its first bytes ask for, then each step with its checks.
class SequenceRun {
public:
    // Members are built in declaration order: the references first, then the ports (which reset
    // and rebuild the module), then the host window. fail_ and trace_ refer into the caller's
    // Settings, which must outlive the run.
    SequenceRun(const InstalledData& data, const Settings& settings, Watchdog& watchdog)
        : data_(data), fail_(settings.fail), trace_(settings.trace), watchdog_(watchdog),
          ports_(data) {}

    void Perform(const Program& program) {
        // Published before SetUp, because SetUp may install OnStatus and call SEDPostMount, whose
        // status calls must already reach this run.
        runningSequence = this;
        SetUp(program);
        for (std::size_t index = 0; index < program.steps.size(); ++index)
            PerformHostStep(index, program.steps[index]);
        // Ticks still queued are dropped, and the pointer is cleared before teardown, so nothing
        // from this run executes while the module is released.
        ticks_.clear();
        runningSequence = nullptr;
        TearDown();
    }

    // Takes only the code; the first argument and the text are ignored.
    static void SED_CALL OnStatus(int, int code, const char*) {
        if (SequenceRun* run = runningSequence.load())
            run->Status(code);
    }

private:
    // A plain sensor: it exposes normally, has memory and carries no faults.
    static SensorPlan PlainPlan(bool toviRay) {
        SensorPlan plan;
        plan.toviRay = toviRay;
        return plan;
    }

    // Sensors are attached before SEDPostMount, the pause option is set through a full record, and
    // the timer starts last, so no tick can come before the rest of the setup.
    void SetUp(const Program& program) {
        if ((program.setup & kAttach2000) != 0) {
            SensorPlan plan = PlainPlan(false);
            if ((program.setup & k2000NeverExposes) != 0)
                plan.exposure = SensorPlan::Exposure::Never;
            Plug(plan);
        }
        if ((program.setup & kAttachToviRay) != 0)
            Plug(PlainPlan(true));
        if ((program.setup & kStatusCallback) != 0)
            SEDSetStatusCallback(&OnStatus);
        if ((program.setup & kPostMount) != 0)
            SEDPostMount();
        if ((program.setup & kPauseOption) != 0) {
            RecordChange pause;
            pause.kind = RecordChange::Kind::Pause;
            pause.index = 1;
            SetRecord(pause);
        }
        if ((program.setup & kMainWindow) != 0)
            SEDSetMainWindow(reinterpret_cast<void*>(hostWindow_.Handle()));
        if ((program.setup & kHostTimer) != 0)
            hostWindow_.StartTimer(program.timerPeriod, &OnTick, this);
    }

    void TearDown() {
        // After the controller and manager are gone, every device they created must be gone as
        // well.
        ports_.ReleaseModule();
        Expect(Device::LiveDevices() == ports_.liveBaseline,
               "devices outlived the module: " + std::to_string(Device::LiveDevices()) + " live, " +
                   std::to_string(ports_.liveBaseline) + " before");
    }

    // ------------------------------------------------------------ checks

    void Expect(bool holds, const std::string& what) {
        // Reports carry the step number counted from one, together with its op. Both are atomics
        // because checks also run on the capture's worker.
        if (holds)
            return;
        const int step = currentStep_.load();
        const auto op = static_cast<std::size_t>(currentOp_.load());
        fail_("step " + std::to_string(step + 1) + " (" + kOpNames[op] + "): " + what);
    }

    void Trace(const std::string& line) {
        // With no tracer set, trace lines are dropped.
        if (trace_)
            trace_(line);
    }

    void ExpectText(const TextBuffer& buffer, const char* what) {
        const std::string fault = buffer.Fault();
        Expect(fault.empty(), std::string(what) + ": " + fault);
    }

    // The DIB's bytes when it is a valid packed DIB of one of the depths; freed either way.
    std::vector<std::uint8_t> ReceiveDib(platform::OwnedGlobalBlock block,
                                         std::initializer_list<std::uint16_t> depths,
                                         const char* what) {
        // The block is owned by the parameter and freed on return, whether or not it is valid.
        std::vector<std::uint8_t> bytes = BlockBytes(block.get());
        const std::string fault = DibFault(bytes, depths);
        Expect(fault.empty(), std::string(what) + " is no valid DIB: " + fault);
        // An invalid DIB yields empty bytes, so HostCapture does not keep it for later reorients.
        return fault.empty() ? bytes : std::vector<std::uint8_t>();
    }

    void CheckReleased(const char* when) {
        // Between steps, the devices alive above the baseline must equal the manager's list, and
        // the driver must have no handles open.
        const std::int32_t held = Device::LiveDevices() - ports_.liveBaseline;
        const auto listed = static_cast<std::int32_t>(ports_.manager->DeviceCount());
        Expect(held == listed, std::string(when) + ": " + std::to_string(held) +
                                   " devices live, the manager lists " + std::to_string(listed));
        Expect(ports_.driver->OpenHandles() == 0, std::string(when) + ": " +
                                                      std::to_string(ports_.driver->OpenHandles()) +
                                                      " driver handles open");
    }

    // What the host's own loop does after every call.
    void HostIdle() {
        // Dispatches what the capture left pending. A WM_QUIT the step posted must still reach the
        // host, and the flag is cleared either way so the next step starts fresh.
        std::shared_ptr<platform::WindowSystem> windows = platform::CurrentWindowSystem();
        windows->DispatchPending();
        if (quitPosted_)
            Expect(windows->QuitReceived(), "the capture swallowed the host's WM_QUIT");
        quitPosted_ = false;
        windows->ForgetQuit();
    }

    // ------------------------------------------------------------ steps

    void PerformHostStep(std::size_t index, const Step& step) {
        // Recorded before the step so that checks from either thread name it.
        currentStep_ = static_cast<int>(index);
        currentOp_ = step.op;
        // Armed for the host-level step only; re-entered steps run inside its deadline.
        watchdog_.Arm("step " + std::to_string(index + 1) + " (" +
                      kOpNames[static_cast<std::size_t>(step.op)] + ")");
        const std::uint64_t start = Now();
        const std::uint64_t idledBefore = selfAdvanced_;
        // A capture started by the host takes its own path with counters and checks; captures
        // started from inside one go through NestedCapture.
        if (step.op == Op::Capture)
            HostCapture(step);
        else
            PerformStep(step, true);
        watchdog_.Disarm();
        // The step's own idle time is taken off: a step lasting from 1000 ms to 9000 ms, with 5000
        // ms of it idle, counts 3000 ms.
        const std::uint64_t elapsed = Now() - start - (selfAdvanced_ - idledBefore);
        Trace("step " + std::to_string(index + 1) + " " +
              kOpNames[static_cast<std::size_t>(step.op)] + ": " + std::to_string(elapsed) + " ms");
        Expect(elapsed <= kExportBoundMs,
               "took " + std::to_string(elapsed) + " ms of virtual time");
        HostIdle();
        CheckReleased("after the step");
    }

    // What a host does only on its own thread: its windows, its set-up and its teardown.
    static bool UiThreadOnly(const Step& step) {
        // PlainExport variants 0 and 1 are SEDPostMount and SEDPreUnmount.
        return step.op == Op::CloseDialog || step.op == Op::Quit || step.op == Op::Setter ||
               (step.op == Op::PlainExport && step.variant <= 1);
    }

    void PerformStep(const Step& step, bool onUiThread) {
        // A UI-only step picked for the worker is skipped outright and marks nothing as disturbed.
        if (!onUiThread && UiThreadOnly(step))
            return;
        // disturbed_ is never cleared during a run: once any step could stop a capture,
        // HostCapture stops demanding an image for the rest of the run.
        if (Disturbs(step))
            disturbed_ = true;
        // Variant 3 of a setter installs or clears the status callback, which makes the count of
        // "done" meaningless for the capture in flight.
        if (step.op == Op::Setter && step.variant % 7 == 3)
            callbackChanged_ = true;
        switch (step.op) {
        case Op::Capture:
            return NestedCapture(step);
        case Op::GroupStarted:
            return SEDGroupStarted();
        case Op::GroupEnded:
            return static_cast<void>(SEDGroupEnded());
        case Op::SetRecord:
            return SetRecord(step.record);
        case Op::GetRecord:
            return GetRecord(step);
        case Op::DisplayConfiguration:
            return static_cast<void>(SEDDisplayConfiguration());
        case Op::DisplayOptions:
            return static_cast<void>(SEDDisplayOptions());
        case Op::SensorDefinition:
            return SensorDefinition(step);
        case Op::TextQuery:
            return TextQuery(step);
        case Op::PlainExport:
            return PlainExport(step);
        case Op::Setter:
            return Setter(step);
        case Op::Reorient:
            return Reorient(step);
        case Op::Plug:
            return Plug(step.sensor);
        case Op::Pull:
            return Pull(step.first);
        case Op::Script:
            return Script(step);
        case Op::ArmCallback:
            return armed_.Push(step.filter, step.reentry);
        case Op::QueueTick:
            return QueueTick(step);
        case Op::Idle:
            return Idle(step);
        case Op::InjectFault:
            return InjectFault(step);
        case Op::CloseDialog:
            return CloseDialog();
        case Op::Quit:
            return Quit(step);
        }
    }

    // Whether the step may keep a capture from giving its image.
    static bool Disturbs(const Step& step) {
        // Record kinds that keep the record valid do not disturb. Setter variant 1 changes the
        // devices folder. Setter variant 0 disturbs unless first % 4 picks the real data folder.
        // Script variants 0, 1, 5 and 6 do disturb.
        switch (step.op) {
        case Op::SetRecord:
            return step.record.kind != RecordChange::Kind::SelectSensor &&
                   step.record.kind != RecordChange::Kind::Pause &&
                   step.record.kind != RecordChange::Kind::Defaults;
        case Op::PlainExport:
            return step.variant == 1; // SEDPreUnmount
        case Op::Setter:
            return step.variant % 7 == 1 || (step.variant % 7 == 0 && step.first % 4 != 0);
        case Op::Plug:
            return !step.sensor.Plain();
        case Op::Script:
            return step.variant != 2 && step.variant != 3 && step.variant != 4;
        case Op::Pull:
        case Op::InjectFault:
        case Op::CloseDialog:
        case Op::Quit:
            return true;
        default:
            return false;
        }
    }

    // ------------------------------------------------------------ captures

    using CaptureEntry = void*(SED_CALL*)(unsigned, unsigned);

    // Bit 0 of the variant picks the 16-bit row, and (variant >> 1) % 3 picks prompt, no prompt or
    // quick. Variant 7 gives SEDCaptureImage16, and variant 5 gives SEDQuickCaptureImage16.
    static CaptureEntry CaptureEntryOf(std::uint8_t variant) {
        static const CaptureEntry kEntries[2][3] = {
            {&SEDCaptureImage, &SEDCaptureImageNoPrompt, &SEDQuickCaptureImage},
            {&SEDCaptureImage16, &SEDCaptureImageNoPrompt16, &SEDQuickCaptureImage16}};
        return kEntries[variant & 1][(variant >> 1) % 3];
    }

    static bool PauseWanted(bool sixteenBit) {
        // A pause dialog is expected only for an 8-bit capture, with the option on, inside an
        // active group that has already taken at least one capture.
        const PluginState& state = State();
        return !sixteenBit && state.options.Int(SensorOptions::PauseBetweenGroupCaptures) != 0 &&
               state.groupActive == 1 && state.groupCaptureCount > 0;
    }

    bool PauseContinued(std::size_t pausesBefore) const {
        const std::vector<ui::PauseDialogRecord> pauses = ports_.views->PauseDialogs();
        // Looks only at the first pause dialog shown after the capture began, and whether its
        // result was Ok.
        return pauses.size() > pausesBefore && pauses[pausesBefore].result == ui::DialogResult::Ok;
    }

    bool PlainSensorPlugged() {
        // Locked because worker re-entries can plug and pull sensors while the UI thread reads the
        // list.
        std::lock_guard<std::mutex> lock(plugsMutex_);
        return std::any_of(plugs_.begin(), plugs_.end(), [](const PluggedSensor& sensor) {
            return sensor.plugged && sensor.plan.Plain();
        });
    }

    void HostCapture(const Step& step) {
        const bool sixteenBit = (step.variant & 1) != 0;
        const bool pauseAsked = PauseWanted(sixteenBit);
        const std::size_t pausesBefore = ports_.views->PauseDialogs().size();
        // Cleared here so that only a change made during this capture counts.
        callbackChanged_ = false;
        const bool callbackSet = State().statusCallback == &OnStatus;
        // Status codes before this mark belong to earlier steps.
        const std::size_t mark = status_.Size();
        const int nestedBefore = nestedCaptures_;
        const int seriesBefore = seriesCaptures_;
        endAskedAt_ = kNever;
        // Lets ticks and AskedToEnd act, but only while this call is running.
        captureInFlight_ = true;
        platform::OwnedGlobalBlock dib(CaptureEntryOf(step.variant)(step.first, step.second));
        captureInFlight_ = false;
        // Frees any worker sleeps still held by AskedToEnd.
        ports_.clock->Release();
        const bool counting = callbackSet && !callbackChanged_;
        // Without a pause, the capture counts as started. With one, it counts as started only if
        // that dialog was continued.
        const bool started = !pauseAsked || PauseContinued(pausesBefore);
        // Captures started from its "done" send theirs (none when their pause aborts).
        const auto series = static_cast<std::size_t>(seriesCaptures_ - seriesBefore);
        const std::size_t dones = status_.CountFrom(mark, 0);
        // A started capture sends "done" once, plus at most one for each capture started from it:
        // with two such captures, 1 to 3 are accepted. A capture stopped at its pause sends none.
        // The check applies only when OnStatus was installed throughout.
        if (counting)
            Expect(started ? dones >= 1 && dones <= 1 + series : dones == 0,
                   "\"done\" came " + std::to_string(dones) + " times");
        const bool gotImage = dib != nullptr;
        if (gotImage)
            lastDibs_[sixteenBit] =
                ReceiveDib(std::move(dib), {CaptureDepth(sixteenBit)}, "the capture");
        else
            ExpectReason(nestedCaptures_ != nestedBefore);
        Trace(std::string("capture ") + (sixteenBit ? "16" : "8") +
              "-bit: " + (gotImage ? "image" : "null, " + ErrorText()) +
              (counting ? ", done x" + std::to_string(status_.CountFrom(mark, 0)) : ""));
        // The strongest check: with the pause passed, nothing disturbing done in the run so far,
        // and a plain sensor plugged, the capture must return an image.
        if (started && !disturbed_ && PlainSensorPlugged())
            Expect(gotImage, "nothing stood in the capture's way, yet it failed: " + ErrorText());
        CheckPromptEnd();
    }

    void ExpectReason(bool nestedTried) {
        const std::string text = ErrorText();
        // Any capture that returns null must leave a non-empty error message.
        Expect(!text.empty(), "a capture returned null without a reason");
        if (!nestedTried)
            Expect(text.find(kBusyText) == std::string::npos,
                   "a capture with none running was refused: " + text);
    }

    void CheckPromptEnd() {
        // Applies only when a close or WM_QUIT asked this capture to end.
        if (endAskedAt_ == kNever)
            return;
        // Time from the request to the capture's return, less the run's own idle time since then.
        // A request at 10000 ms, a return at 35000 ms and 2000 ms of idling give 23000 ms, which
        // is within the 30000 ms bound.
        const std::uint64_t late = Now() - endAskedAt_ - (selfAdvanced_ - selfAdvancedAtEnd_);
        Expect(late <= kPromptEndMs, std::string("the capture returned ") + std::to_string(late) +
                                         " ms of virtual time after " + endAskedBy_);
    }

    void NestedCapture(const Step& step) {
        // From "done" the attempt counts as a series capture, otherwise as nested. It is counted
        // before the call, so HostCapture's busy check knows of it even when it returns null.
        const bool series = afterDone_;
        ++(series ? seriesCaptures_ : nestedCaptures_);
        const bool sixteenBit = (step.variant & 1) != 0;
        platform::OwnedGlobalBlock dib(CaptureEntryOf(step.variant)(step.first, step.second));
        // A refused attempt is the expected result for a nested capture and needs no further
        // checks.
        if (!dib)
            return;
        // Only a capture started from "done" may produce an image; one from any other callback or
        // tick means two captures ran at once.
        Expect(series, "a capture ran inside another");
        ReceiveDib(std::move(dib), {CaptureDepth(sixteenBit)},
                   series ? "the capture started from \"done\"" : "the nested capture");
    }

    // ------------------------------------------------------------ records

    static std::vector<std::uint8_t> CurrentRecord() {
        // Always a full-size buffer, filled by the export.
        std::vector<std::uint8_t> record(SensorOptions::kSize);
        SEDGetConfigurationAndOptions(record.data());
        return record;
    }

    // Starts from the current record and names one plugged sensor, chosen by index modulo the
    // number plugged. With nothing plugged, the name and both identifiers are blanked.
    std::vector<std::uint8_t> SelectingRecord(unsigned index) {
        std::vector<std::uint8_t> record = CurrentRecord();
        SensorOptions options;
        options.Assign(record.data(), static_cast<unsigned>(record.size()));
        std::optional<PluggedSensor> sensor = PluggedAt(index);
        const bool toviRay = sensor && sensor->plan.toviRay;
        options.SetText(SensorOptions::DeviceName, !sensor ? "" : toviRay ? "TOVIRAY" : "2000");
        options.SetText(SensorOptions::DeviceId, sensor ? sensor->instanceId : "");
        options.SetText(SensorOptions::SensorId, !sensor ? "" : SensorIdOf(sensor->plan));
        // The record as SensorOptions lays it out after the three texts are set.
        return {options.Bytes().begin(), options.Bytes().end()};
    }

    std::vector<std::uint8_t> RecordBytes(const RecordChange& change) {
        using Kind = RecordChange::Kind;
        std::vector<std::uint8_t> record;
        switch (change.kind) {
        // Null never reaches here through SetRecord; left empty, it would be passed as null with
        // size zero.
        case Kind::Null:
            break;
        case Kind::Raw:
            record = change.raw;
            break;
        case Kind::Edited:
            record = CurrentRecord();
            for (const auto& [offset, value] : change.edits)
                PutField(record, offset, value);
            break;
        case Kind::SelectSensor:
            record = SelectingRecord(change.index);
            break;
        case Kind::Pause:
            record = CurrentRecord();
            PutField<std::int32_t>(record, SensorOptions::PauseBetweenGroupCaptures,
                                   static_cast<std::int32_t>(change.index & 1));
            break;
        case Kind::Defaults: {
            const SensorOptions defaults;
            record.assign(defaults.Bytes().begin(), defaults.Bytes().end());
            break;
        }
        case Kind::Truncated:
            record = CurrentRecord();
            record.resize(change.size);
            break;
        }
        // Applied to every kind: only records that keep the version word are changed.
        KeepQuick(record);
        return record;
    }

    void SetRecord(const RecordChange& change) {
        // Null pairs a null pointer with the decoded size, which may be nonzero.
        if (change.kind == RecordChange::Kind::Null) {
            SEDSetConfigurationAndOptions(nullptr, change.size);
            return;
        }
        const std::vector<std::uint8_t> record = RecordBytes(change);
        // An empty record, such as a raw one of zero bytes or a truncation to zero, goes as null
        // with size zero.
        SEDSetConfigurationAndOptions(record.empty() ? nullptr : record.data(),
                                      static_cast<unsigned>(record.size()));
    }

    void GetRecord(const Step& step) {
        // The size export must keep reporting the record's full size, whatever was set before.
        Expect(SEDGetConfigurationAndOptionsSize() == static_cast<int>(SensorOptions::kSize),
               "the record's size changed");
        // Odd variants pass a null buffer, and nothing is checked after that.
        if ((step.variant & 1) != 0) {
            SEDGetConfigurationAndOptions(nullptr);
            return;
        }
        const std::vector<std::uint8_t> record = CurrentRecord();
        Expect(FieldAt<std::int32_t>(record, 0) == SensorOptions::kVersion,
               "the kept record lost its version word");
    }

    // ------------------------------------------------------------ texts and plain exports

    void SensorDefinition(const Step& step) {
        // The buffer may be null, negative-sized, tiny or up to 1 KiB. ExpectText then checks the
        // guard and the terminator.
        TextBuffer buffer(step.bufferSize);
        SEDGetCurrentSensorDefinition(buffer.Data(), buffer.Size());
        ExpectText(buffer, "the sensor definition");
    }

    void TextQuery(const Step& step) {
        TextBuffer buffer(step.bufferSize);
        // Variants 0 to 3 pick the sensor ID, error message, status or image info. For image info,
        // the returned length must also not be negative.
        switch (step.variant) {
        case 0:
            SEDGetCurrentSensorID(buffer.Data(), buffer.Size());
            break;
        case 1:
            SEDGetErrorMessage(buffer.Data(), buffer.Size());
            break;
        case 2:
            SEDGetCurrentStatus(buffer.Data(), buffer.Size());
            break;
        default:
            Expect(SEDGetImageInfo(buffer.Data(), buffer.Size()) >= 0,
                   "a negative image-info length");
            break;
        }
        ExpectText(buffer, "a text export");
    }

    void DiagnosticMessage(int index) {
        // The entry is fetched before the count, and it must be non-null exactly when the index
        // lies within 0 to count - 1. Any entry given must end within its 132 bytes.
        const void* entry = SEDGetDiagnosticMessage(index);
        const int count = SEDGetNumberOfDiagnosticMessages();
        Expect((entry != nullptr) == (index >= 0 && index < count),
               "diagnostic entry " + std::to_string(index) + " of " + std::to_string(count));
        if (entry != nullptr)
            Expect(std::memchr(entry, 0, kDiagnosticEntrySize) != nullptr,
                   "an unterminated diagnostic entry");
    }

    // The host's record starts with the number of bytes it takes.
    void DicomInfo(const Step& step) {
        // A first of zero passes null. Otherwise the record holds max(wanted, 4) + 8 bytes of
        // 0x5A, and its first four bytes hold the size wanted.
        if (step.first == 0) {
            SEDGetDICOMInfo(nullptr);
            return;
        }
        const std::uint32_t wanted = step.second;
        std::vector<std::uint8_t> record(std::max<std::size_t>(wanted, 4) + 8, 0x5A);
        PutField(record, 0, wanted);
        SEDGetDICOMInfo(record.data());
        // Anything beyond min(wanted, 1584) bytes must stay 0x5A, and the size word is never
        // counted as written. Wanted 100 leaves bytes 100 to 107 to check. Wanted 0 leaves bytes 4
        // to 11. Wanted 3000 leaves bytes 1584 to 3007.
        const std::size_t copied = std::min<std::size_t>(wanted, kDicomRecordSize);
        const bool untouched = std::all_of(
            record.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(copied, 4)),
            record.end(), [](std::uint8_t byte) { return byte == 0x5A; });
        Expect(untouched, "the DICOM record went past " + std::to_string(copied) + " bytes");
    }

    void PlainExport(const Step& step) {
        const std::int32_t* n = step.numbers;
        // The variants run from 0 to 20 in the order DecodePlainExport decodes them. Only the
        // checked exports have their results tested: PostMount and PreUnmount must return 1, the
        // version must be exact, the flags must be 0 or 1, and diagnostics must not be negative.
        switch (step.variant) {
        case 0:
            return Expect(SEDPostMount() == 1, "SEDPostMount failed");
        case 1:
            return Expect(SEDPreUnmount() == 1, "SEDPreUnmount failed");
        case 2:
            return Expect(SEDGetSEDVersion() == 0x00020000, "another version");
        case 3:
            return static_cast<void>(SEDGetCurrentPort());
        case 4:
            return Expect(SEDUserTerminated() == 0 || SEDUserTerminated() == 1, "user flag");
        case 5:
            return Expect(SEDTimedOut() == 0 || SEDTimedOut() == 1, "time-out flag");
        case 6:
            return static_cast<void>(SEDAddNewSensor());
        case 7:
            return static_cast<void>(SEDSwitchSensor());
        case 8:
            return static_cast<void>(SEDImportNativeImage(n[0]));
        case 9:
            return SEDBGCStart();
        case 10:
            return SEDBGCTerminate();
        case 11:
            return SEDResetBGCDiagnosticMessages();
        case 12:
            return static_cast<void>(SEDIsBGCActive());
        case 13:
            return static_cast<void>(SEDGetNumberOfBGCDiagnosticMessages());
        case 14:
            return static_cast<void>(SEDGetBGCDiagnosticMessage(n[0]));
        case 15:
            return static_cast<void>(SEDReorientImage(n[0], n[1], n[2], n[3], n[4]));
        case 16:
            return static_cast<void>(SEDReorientImage16(n[0], n[1], n[2], n[3], n[4]));
        case 17:
            return Expect(SEDGetNumberOfDiagnosticMessages() >= 0, "negative diagnostics");
        case 18:
            return DiagnosticMessage(n[0]);
        case 19:
            return SEDResetDiagnosticMessages();
        default:
            return DicomInfo(step);
        }
    }

    const char* DirectoryChoice(unsigned choice, const std::string& good) const {
        // choice % 4 chooses the good folder, a null pointer, an empty text or a path that does
        // not exist. The good text's pointer stays valid because it points into data_, which
        // outlives the call.
        static const char* const kOthers[] = {nullptr, "", "/nonexistent/tovi"};
        return choice % 4 == 0 ? good.c_str() : kOthers[choice % 4 - 1];
    }

    void Setter(const Step& step) {
        static const TranslateCallback kTranslators[] = {nullptr, &MarkTranslation,
                                                         &ShortTranslation, &EmptyTranslation};
        // Bit 0 of first switches the window, the status callback and the image callback on or
        // off.
        const bool yes = (step.first & 1) != 0;
        switch (step.variant % 7) {
        case 0:
            return SEDSetSEDDir(DirectoryChoice(step.first, data_.dataDirectory));
        case 1:
            return SEDSetDevicesDir(DirectoryChoice(step.first, data_.devicesDirectory));
        case 2:
            return SEDSetMainWindow(yes ? reinterpret_cast<void*>(hostWindow_.Handle()) : nullptr);
        case 3:
            return SEDSetStatusCallback(yes ? &OnStatus : nullptr);
        case 4:
            return SEDSetImageCallback(yes ? &imageCallbackTarget : nullptr);
        case 5:
            // first % 4 picks no translator, the marking one, the shortening one or the empty one.
            return SEDSetTranslateCallback(kTranslators[step.first % 4]);
        default:
            // Variant 6 passes any interesting value, including negative ones.
            return SEDSetSensorID(step.numbers[0]);
        }
    }

    // ------------------------------------------------------------ images to turn

    std::vector<std::uint8_t> SourceDib(const DibPlan& plan) const {
        using Source = DibPlan::Source;
        // The depth comes from the plan's own bit, not from the step's, so an 8-bit image can be
        // handed to the 16-bit export and a 16-bit image to the 8-bit one.
        if (plan.source == Source::None)
            return {};
        if (plan.source == Source::Synthetic)
            return SyntheticDib(plan);
        std::vector<std::uint8_t> dib = lastDibs_[plan.sixteenBit];
        // Before any valid capture of that depth, GreyDib stands in as the image.
        if (dib.empty())
            dib = GreyDib(plan.sixteenBit);
        if (plan.source == Source::Mangled)
            Mangle(dib, plan);
        return dib;
    }

    void Reorient(const Step& step) {
        const bool sixteenBit = (step.variant & 1) != 0;
        // Bit 0 of the step's variant picks the 16-bit or the 8-bit export. The four masks are
        // passed as they were decoded.
        const std::vector<std::uint8_t> source = SourceDib(step.dib);
        platform::OwnedGlobalBlock block = BlockOf(source);
        const std::int32_t* n = step.numbers;
        platform::OwnedGlobalBlock turned(
            sixteenBit ? SEDReorientImage16Ex(block.get(), n[0], n[1], n[2], n[3])
                       : SEDReorientImageEx(block.get(), n[0], n[1], n[2], n[3]));
        // The export must read the host's block without writing to it.
        if (block)
            Expect(BlockBytes(block.get()) == source, "the host's DIB was changed");
        // A turned image from the 16-bit export must be 16-bit; one from the 8-bit export may be
        // 1, 8 or 24 bits.
        if (turned)
            ReceiveDib(std::move(turned),
                       sixteenBit ? std::initializer_list<std::uint16_t>{16} : kEightBitForms,
                       "the turned image");
    }

    // ------------------------------------------------------------ sensors

    static std::string SensorIdOf(const SensorPlan& plan) {
        // A fixed ID for each sensor type, given to the simulator and written by SelectingRecord.
        return plan.toviRay ? "TR2S0042C" : "XCCD0001A";
    }

    static std::optional<std::uint64_t> ExposureDelay(const SensorPlan& plan) {
        // Quick exposes after 200 ms, Normal after 2000 ms, and Never not at all.
        switch (plan.exposure) {
        case SensorPlan::Exposure::Quick:
            return 200;
        case SensorPlan::Exposure::Never:
            return std::nullopt;
        case SensorPlan::Exposure::Normal:
            break;
        }
        return 2000;
    }

    simulator::UsbPresence PresenceOf(const SensorPlan& plan) {
        simulator::UsbPresence presence;
        // The type prefix followed by the plan's serial; a 2000 sensor with serial 2 gets
        // "S2000-2".
        presence.serial = (plan.toviRay ? "SRAY" : "S2000-") + std::to_string(plan.serial);
        // The arrival time is absolute: the current virtual time plus the delay.
        if (plan.arrivalDelay)
            presence.arrivalTime = Now() + *plan.arrivalDelay;
        presence.unplugAfterArming = plan.unplugAfterArming;
        presence.failingRequest = plan.failingRequest;
        return presence;
    }

    void Plug(const SensorPlan& plan) {
        // A faulty or non-exposing sensor marks the run as disturbed before it is even attached.
        if (!plan.Plain())
            disturbed_ = true;
        std::string path;
        if (plan.toviRay) {
            simulator::SensorToviRayConfig config;
            config.sensorId = SensorIdOf(plan);
            config.exposureDelay = ExposureDelay(plan);
            path = ports_.driver->AttachToviRay(std::move(config), PresenceOf(plan));
        } else {
            simulator::Sensor2000Config config;
            config.sensorId = SensorIdOf(plan);
            config.exposureDelay = ExposureDelay(plan);
            config.memoryPresent = plan.memoryPresent;
            path = ports_.driver->Attach(std::move(config), PresenceOf(plan));
        }
        std::lock_guard<std::mutex> lock(plugsMutex_);
        // If the new sensor's path is already in use by a plugged sensor, the run is disturbed.
        for (const PluggedSensor& sensor : plugs_)
            if (sensor.plugged && sensor.path == path)
                disturbed_ = true; // two sensors behind one path
        plugs_.push_back({path, ports_.driver->InstanceIdAt(path), plan, true});
    }

    std::optional<PluggedSensor> PluggedAt(unsigned index) {
        // Returns a copy, so callers use it after the lock is released. With three sensors
        // plugged, index 5 picks the one at position 5 % 3 = 2.
        std::lock_guard<std::mutex> lock(plugsMutex_);
        std::vector<const PluggedSensor*> plugged;
        for (const PluggedSensor& sensor : plugs_)
            if (sensor.plugged)
                plugged.push_back(&sensor);
        if (plugged.empty())
            return std::nullopt;
        return *plugged[index % plugged.size()];
    }

    void Pull(unsigned index) {
        // With nothing plugged, the pull does nothing.
        std::optional<PluggedSensor> sensor = PluggedAt(index);
        if (!sensor)
            return;
        ports_.driver->Unplug(sensor->path);
        std::lock_guard<std::mutex> lock(plugsMutex_);
        // Every entry with that path is marked unplugged, including entries for a path that was
        // plugged twice.
        for (PluggedSensor& plugged : plugs_)
            if (plugged.path == sensor->path)
                plugged.plugged = false;
    }

    void InjectFault(const Step& step) {
        // The fault lands on a request still to come: first 0 means the very next one, and first
        // 4095 means the 4096th from now.
        const auto fault = static_cast<simulator::Fault>(step.variant % 4);
        ports_.driver->InjectFault(ports_.driver->RequestCount() + 1 + step.first, fault);
    }

    // From 0 to 25500 ms, in steps of 100.
    static std::uint64_t IdleTime(const Step& step) { return 100ull * step.first; }

    void Idle(const Step& step) {
        const std::uint64_t idle = IdleTime(step);
        // Counted before the clock moves, so that a worker measuring at the same moment does not
        // charge the idle time to the plug-in.
        selfAdvanced_ += idle; // the host's own time, not the plug-in's
        ports_.clock->Advance(idle);
        // Lets the driver act on arrivals and unplugs that have now come due.
        ports_.driver->Poll();
    }

    // ------------------------------------------------------------ the user's answers

    void ScriptSheet(unsigned choice) {
        // The page comes from bits 3 and up, modulo 9, and the action from choice % 5. Choice 10
        // opens page 1. Any choice with remainder 4 opens the General page and flips its pause
        // option.
        const auto page = static_cast<ui::OptionsPage>((choice >> 3) % 9);
        switch (choice % 5) {
        case 0:
            return ports_.views->Script(ui::OptionsSheetAction::Open(page));
        case 1:
            return ports_.views->Script(ui::OptionsSheetAction::Defaults(page));
        case 2:
            return ports_.views->Script(ui::OptionsSheetAction::Ok());
        case 3:
            return ports_.views->Script(ui::OptionsSheetAction::Cancel());
        default:
            ports_.views->Script(ui::OptionsSheetAction::Open(ui::OptionsPage::General));
            ports_.views->Script(ui::OptionsSheetAction::Edit<ui::GeneralValues>(
                ui::OptionsPage::General, [](ui::GeneralValues& values) {
                    values.pauseBetweenGroupCaptures = !values.pauseBetweenGroupCaptures;
                }));
        }
    }

    void ScriptSelection(unsigned choice) {
        // choice % 4 picks select, clear, Ok or Cancel; for select, the row is choice / 4 % 4.
        switch (choice % 4) {
        case 0:
            return ports_.views->Script(
                ui::SelectSensorAction::Select(static_cast<int>(choice / 4 % 4)));
        case 1:
            return ports_.views->Script(ui::SelectSensorAction::ClearSelection());
        case 2:
            return ports_.views->Script(ui::SelectSensorAction::Ok());
        default:
            return ports_.views->Script(ui::SelectSensorAction::Cancel());
        }
    }

    void Script(const Step& step) {
        static const char* const kLines[] = {"", "Waiting for exposure", "Downloading",
                                             "Retrieving"};
        static const ui::PauseAction kPauses[] = {ui::PauseAction::Continue, ui::PauseAction::Abort,
                                                  ui::PauseAction::Escape};
        static const int kAnswers[] = {1, 2, 6, 7};
        // For the capture dialog, bit 0 of choice is the flag passed and choice / 2 % 4 picks the
        // status line.
        const unsigned choice = step.first;
        switch (step.variant) {
        case 0:
            return ports_.views->Script(
                ui::CaptureAction{(choice & 1) != 0, kLines[choice / 2 % 4]});
        case 1:
            return ScriptSelection(choice);
        case 2:
            return ports_.views->Script(kPauses[choice % 3]);
        case 3:
            return ScriptSheet(choice);
        case 4:
            // choice % 3 answers the password prompt with nothing or with one of the two fixed
            // texts.
            return ports_.views->ScriptPassword(choice % 3 == 0 ? std::nullopt
                                                : choice % 3 == 1
                                                    ? std::optional<std::string>("radiofennel")
                                                    : std::optional<std::string>("wrong"));
        case 5:
            // choice % 4 picks one of the four fixed message-box answers.
            return ports_.boxes->ScriptAnswer(kAnswers[choice % 4]);
        default:
            // Variant 6 makes the next attempt to create a capture dialog fail.
            return ports_.views->FailNextCaptureCreate();
        }
    }

    // ------------------------------------------------------------ from inside a capture

    void QueueTick(const Step& step) {
        // Ticks queued past kMaxReentries are dropped.
        if (ticks_.size() < kMaxReentries)
            ticks_.push_back(step.reentry);
    }

    // Timer callback on the UI thread; its context is the run given to StartTimer in SetUp.
    static void OnTick(void* context) { static_cast<SequenceRun*>(context)->Tick(); }

    void Tick() {
        // Acts only while a host capture is in flight, never inside a step a tick already started,
        // and runs one queued step per tick, on the UI thread.
        if (!captureInFlight_ || ticking_ || ticks_.empty())
            return;
        ticking_ = true;
        std::shared_ptr<const Step> step = ticks_.front();
        ticks_.pop_front();
        Trace("tick at " + std::to_string(Now()) +
              " ms: " + kOpNames[static_cast<std::size_t>(step->op)]);
        PerformStep(*step, true);
        ticking_ = false;
    }

    void Status(int code) {
        // The only codes accepted are 0 (which the "done" counts use) and 5 to 8.
        Expect(code == 0 || (code >= 5 && code <= 8), "status code " + std::to_string(code));
        status_.Add(code);
        // Compared with the thread that built the run, which is the one running Perform.
        const bool onUiThread = std::this_thread::get_id() == uiThread_;
        // At most one armed step runs per status call.
        if (std::shared_ptr<const Step> step = armed_.Take(code, onUiThread)) {
            Trace(std::string("status ") + std::to_string(code) + " on the " +
                  (onUiThread ? "UI thread: " : "worker: ") +
                  kOpNames[static_cast<std::size_t>(step->op)]);
            // After "done" the capture is over: what the host starts then is its own.
            const bool wasAfterDone = afterDone_;
            // Only a step run from code 0 counts as started after "done". The earlier value is
            // restored afterwards, so the callbacks can nest.
            afterDone_ = code == 0;
            PerformStep(*step, onUiThread);
            afterDone_ = wasAfterDone;
        }
    }

    void AskedToEnd(const char* by) {
        // Only the first request during a capture counts; later ones keep its time and cause.
        if (!captureInFlight_ || endAskedAt_ != kNever)
            return;
        endAskedAt_ = Now();
        selfAdvancedAtEnd_ = selfAdvanced_.load();
        // Holds the worker's sleeps until the module reports the user ended the capture or the
        // capture returns, so the worker's virtual time cannot run ahead while the UI thread
        // passes on the request.
        ports_.clock->HoldUntil([this] { return SEDUserTerminated() != 0 || !captureInFlight_; });
        endAskedBy_ = by;
    }

    void CloseDialog() {
        const std::vector<ui::CaptureDialogRecord> dialogs = ports_.views->CaptureDialogs();
        // Acts only on the latest capture dialog, and only while it still has a window.
        if (dialogs.empty() || dialogs.back().window == 0)
            return;
        AskedToEnd("its dialog was destroyed");
        platform::CurrentWindowSystem()->DestroyHiddenWindow(dialogs.back().window);
    }

    void Quit(const Step& step) {
        AskedToEnd("WM_QUIT");
        // The quit code is the decoded byte. HostIdle later checks that the quit still reached the
        // host.
        platform::CurrentWindowSystem()->PostQuit(static_cast<int>(step.first));
        quitPosted_ = true;
    }

    // Virtual milliseconds from the held clock, on whichever thread asks.
    std::uint64_t Now() const { return ports_.clock->Milliseconds(); }

    const InstalledData& data_;
    const FailureReport& fail_;
    const std::function<void(const std::string&)>& trace_;
    Watchdog& watchdog_;
    // Declared before the host window, so the window is destroyed first and the ports, which
    // restore the platform, last.
    Ports ports_;
    HostWindow hostWindow_;
    const std::thread::id uiThread_ = std::this_thread::get_id();
    StatusLog status_;
    ArmedReentries armed_;
    // Touched only on the UI thread, by QueueTick, Tick and Perform, so it needs no lock.
    std::deque<std::shared_ptr<const Step>> ticks_;
    bool ticking_ = false;
    // Guards plugs_, since steps re-entered on the worker can plug and pull.
    std::mutex plugsMutex_;
    std::vector<PluggedSensor> plugs_;
    // Indexed by the 16-bit flag: the last capture's bytes, or empty after an invalid one.
    std::vector<std::uint8_t> lastDibs_[2];
    // Atomic because the capture's worker reads it through the status callback and the clock's
    // hold condition.
    std::atomic<bool> captureInFlight_{false};
    std::atomic<bool> disturbed_{false};
    // Counts of captures attempted from inside a capture, split by whether they came from "done".
    // HostCapture compares before and after each capture.
    std::atomic<int> nestedCaptures_{0};
    std::atomic<int> seriesCaptures_{0};
    // Virtual time the sequence's own idle steps added, which no bound counts.
    std::atomic<std::uint64_t> selfAdvanced_{0};
    // selfAdvanced_ as it stood when the end was asked, so CheckPromptEnd subtracts only idling
    // done after that point.
    std::uint64_t selfAdvancedAtEnd_ = 0;
    // Inside the host's "done" callback (on the UI thread).
    bool afterDone_ = false;
    // Set by Quit, then checked and cleared by HostIdle after each host step.
    bool quitPosted_ = false;
    // The status callback was set during the capture, so its count of "done" tells nothing.
    bool callbackChanged_ = false;
    // Virtual time of the first end request in the running capture, or kNever if there was none.
    std::uint64_t endAskedAt_ = kNever;
    const char* endAskedBy_ = "";
    std::atomic<int> currentStep_{-1};
    std::atomic<Op> currentOp_{Op::Capture};
};

} // namespace

class ExportSequence::Impl {
public:
    // Members are initialised in declaration order, so settings_ is moved in before the install
    // data and the watchdog read it.
    explicit Impl(Settings settings)
        : settings_(std::move(settings)), data_(settings_.resourcesDirectory, settings_.fail),
          watchdog_(settings_.fail, settings_.hangSeconds) {}

    // Each input gets a fresh SequenceRun, with new ports, module and window. The install folder
    // and the watchdog thread last across all inputs.
    void Run(const std::uint8_t* data, std::size_t size) {
        const Program program = Decode(data, size);
        SequenceRun(data_, settings_, watchdog_).Perform(program);
    }

private:
    Settings settings_;
    InstalledData data_;
    Watchdog watchdog_;
};

ExportSequence::ExportSequence(Settings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

// Defaulted here, where Impl is a complete type, as the unique_ptr requires.
ExportSequence::~ExportSequence() = default;

void ExportSequence::Run(const std::uint8_t* data, std::size_t size) {
    // Decodes and performs one input, start to finish, on the calling thread.
    impl_->Run(data, size);
}

} // namespace export_sequence
