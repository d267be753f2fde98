// The SANE 1.0 entry points of the "tovi" backend, under the names the dll
// backend looks up (sane_tovi_*) and the plain ones a front end linked to the
// backend alone uses. Nothing crosses them as an exception.

#include <sane/sane.h>

#include <memory>
#include <new>
#include <set>

#include "sane/Backend.h"
#include "sane/Scanner.h"

// C linkage and default visibility keep these names exported even when the library is built with
// hidden symbols.
#define TOVI_SANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tovi_sane::Backend;
using tovi_sane::Scanner;

// The build number that init reports in the version code.
constexpr SANE_Int kBuild = 1;

// Null until sane_init and again after sane_exit; the entry points that reach the backend check it
// first.
std::unique_ptr<Backend>& TheBackend() {
    static std::unique_ptr<Backend> backend;
    return backend;
}

// The open handles: sane_exit closes those a front end left open.
std::set<Scanner*>& OpenScanners() {
    // Raw pointers; each one is owned here from sane_open until sane_close or EndBackend deletes
    // it.
    static std::set<Scanner*> scanners;
    return scanners;
}

// A handle is the Scanner pointer that sane_open released to the front end.
Scanner* ScannerOf(SANE_Handle handle) {
    return static_cast<Scanner*>(handle);
}

// Every handle closed, then the backend itself.
void EndBackend() {
    // Scanners go before the backend, because each holds a lease whose destructor calls back into
    // the backend to release its sensor.
    for (Scanner* scanner : OpenScanners())
        delete scanner;
    OpenScanners().clear();
    TheBackend().reset();
}

// Turns any exception from body into a status: an allocation failure becomes SANE_STATUS_NO_MEM,
// and anything else becomes SANE_STATUS_IO_ERROR.
template <typename Body> SANE_Status Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    } catch (...) {
        return SANE_STATUS_IO_ERROR;
    }
}

} // namespace

TOVI_SANE_EXPORT SANE_Status sane_tovi_init(SANE_Int* version, SANE_Auth_Callback) {
    // The version is written before anything can fail.
    if (version != nullptr)
        *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, SANE_CURRENT_MINOR, kBuild);
    return Guarded([] {
        EndBackend(); // a second initialisation starts afresh
        TheBackend() = std::make_unique<Backend>(tovi_sane::ReadBackendConfig());
        return SANE_STATUS_GOOD;
    });
}

// Closes each handle still open and drops the backend; init may run again afterwards.
TOVI_SANE_EXPORT void sane_tovi_exit() {
    EndBackend();
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_get_devices(const SANE_Device*** list, SANE_Bool) {
    // A static empty list, handed out before the backend is checked, so a failing call still
    // leaves a valid null-terminated list.
    static const SANE_Device* none[] = {nullptr};
    if (list == nullptr)
        return SANE_STATUS_INVAL;
    *list = none;
    if (!TheBackend())
        return SANE_STATUS_INVAL;
    return Guarded([list] { return TheBackend()->GetDevices(list); });
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_open(SANE_String_Const name, SANE_Handle* handle) {
    if (!TheBackend() || handle == nullptr)
        return SANE_STATUS_INVAL;
    return Guarded([name, handle] {
        std::unique_ptr<Scanner> scanner;
        // A null name becomes empty, which Open treats as the first sensor.
        const SANE_Status status = TheBackend()->Open(name != nullptr ? name : "", scanner);
        // A failed Open leaves scanner empty, so nothing is recorded and the handle is set to
        // null.
        if (scanner)
            OpenScanners().insert(scanner.get());
        *handle = scanner.release();
        return status;
    });
}

TOVI_SANE_EXPORT void sane_tovi_close(SANE_Handle handle) {
    // Only a handle this backend gave out, and only once.
    if (OpenScanners().erase(ScannerOf(handle)) != 0)
        delete ScannerOf(handle);
}

TOVI_SANE_EXPORT const SANE_Option_Descriptor* sane_tovi_get_option_descriptor(SANE_Handle handle,
                                                                               SANE_Int option) {
    // Descriptor checks the option number and returns null outside the table.
    return handle == nullptr ? nullptr : ScannerOf(handle)->Settings().Descriptor(option);
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_control_option(SANE_Handle handle, SANE_Int option,
                                                      SANE_Action action, void* value,
                                                      SANE_Int* info) {
    if (handle == nullptr)
        return SANE_STATUS_INVAL;
    // Cleared first, so a failing call reports no reloads.
    if (info != nullptr)
        *info = 0;
    Scanner& scanner = *ScannerOf(handle);
    return Guarded([&] {
        // Reading is allowed during a scan; only changes are refused below.
        if (action == SANE_ACTION_GET_VALUE)
            return value == nullptr ? SANE_STATUS_INVAL : scanner.Settings().Get(option, value);
        // The scan in progress keeps the settings it started with.
        if (scanner.Scanning())
            return SANE_STATUS_DEVICE_BUSY;
        // A set needs a value buffer; Set reports through info which reloads the change needs.
        if (action == SANE_ACTION_SET_VALUE)
            return value == nullptr ? SANE_STATUS_INVAL
                                    : scanner.Settings().Set(option, value, info);
        // SetAutomatic refuses every option, since no option offers automatic setting.
        if (action == SANE_ACTION_SET_AUTO)
            return scanner.Settings().SetAutomatic(option, info);
        return SANE_STATUS_INVAL;
    });
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_get_parameters(SANE_Handle handle,
                                                      SANE_Parameters* parameters) {
    if (handle == nullptr || parameters == nullptr)
        return SANE_STATUS_INVAL;
    return ScannerOf(handle)->GetParameters(*parameters);
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_start(SANE_Handle handle) {
    if (handle == nullptr)
        return SANE_STATUS_INVAL;
    // Start runs inside Guarded, so an exception while starting a scan comes back as a status.
    return Guarded([handle] { return ScannerOf(handle)->Start(); });
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maximum,
                                            SANE_Int* length) {
    // Zeroed before the checks, so the front end reads no bytes on an early return.
    if (length != nullptr)
        *length = 0;
    if (handle == nullptr || data == nullptr || length == nullptr)
        return SANE_STATUS_INVAL;
    return ScannerOf(handle)->Read(data, maximum, *length);
}

TOVI_SANE_EXPORT void sane_tovi_cancel(SANE_Handle handle) {
    // A null handle is ignored, since this call cannot report an error.
    if (handle != nullptr)
        ScannerOf(handle)->Cancel();
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
    return handle == nullptr ? SANE_STATUS_INVAL : ScannerOf(handle)->SetIoMode(nonBlocking);
}

TOVI_SANE_EXPORT SANE_Status sane_tovi_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    if (handle == nullptr || fd == nullptr)
        return SANE_STATUS_INVAL;
    return ScannerOf(handle)->GetSelectFd(*fd);
}

// The plain names, for a front end that loads this backend without the dll backend.
TOVI_SANE_EXPORT SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize) {
    // Each plain name forwards to its sane_tovi_ counterpart unchanged.
    return sane_tovi_init(version, authorize);
}
TOVI_SANE_EXPORT void sane_exit() {
    sane_tovi_exit();
}
TOVI_SANE_EXPORT SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly) {
    return sane_tovi_get_devices(list, localOnly);
}
TOVI_SANE_EXPORT SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
    return sane_tovi_open(name, handle);
}
TOVI_SANE_EXPORT void sane_close(SANE_Handle handle) {
    sane_tovi_close(handle);
}
TOVI_SANE_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle,
                                                                          SANE_Int option) {
    return sane_tovi_get_option_descriptor(handle, option);
}
TOVI_SANE_EXPORT SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option,
                                                 SANE_Action action, void* value, SANE_Int* info) {
    return sane_tovi_control_option(handle, option, action, value, info);
}
TOVI_SANE_EXPORT SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    return sane_tovi_get_parameters(handle, parameters);
}
TOVI_SANE_EXPORT SANE_Status sane_start(SANE_Handle handle) {
    return sane_tovi_start(handle);
}
TOVI_SANE_EXPORT SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maximum,
                                       SANE_Int* length) {
    return sane_tovi_read(handle, data, maximum, length);
}
TOVI_SANE_EXPORT void sane_cancel(SANE_Handle handle) {
    sane_tovi_cancel(handle);
}
TOVI_SANE_EXPORT SANE_Status sane_set_io_mode(SANE_Handle handle, SANE_Bool nonBlocking) {
    return sane_tovi_set_io_mode(handle, nonBlocking);
}
TOVI_SANE_EXPORT SANE_Status sane_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    return sane_tovi_get_select_fd(handle, fd);
}
TOVI_SANE_EXPORT SANE_String_Const sane_strstatus(SANE_Status status) {
    static const char* const texts[] = {"Success",
                                        "Operation not supported",
                                        "Operation was cancelled",
                                        "Device busy",
                                        "Invalid argument",
                                        "End of file reached",
                                        "Document feeder jammed",
                                        "Document feeder out of documents",
                                        "Scanner cover is open",
                                        "Error during device I/O",
                                        "Out of memory",
                                        "Access to resource has been denied"};
    // The texts follow the SANE_Status order, from SANE_STATUS_GOOD at 0 to
    // SANE_STATUS_ACCESS_DENIED at 11. A negative status converts to a huge index and also gets
    // the unknown text.
    const auto index = static_cast<std::size_t>(status);
    return index < sizeof texts / sizeof texts[0] ? texts[index] : "Unknown SANE status code";
}
