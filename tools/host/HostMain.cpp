// tovi-host: a host application on the command line. It loads the plug-in as
// a host does and drives it through its exports only; `replay` runs a raw
// dump through the capture's own hand-off code.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TeethList.h"
#include "tools/host/DibFiles.h"
#include "tools/host/HostArguments.h"
#include "tools/host/HostPlugin.h"
#include "tools/host/OptionFields.h"
#include "tools/host/Replay.h"
#include "tools/host/SensorList.h"
#include "tools/host/StatusProgress.h"
#if !defined(_WIN32)
#include "tools/host/DicomFile.h"
#include "tools/host/DicomStore.h"
#endif

namespace {

// Case-sensitive, so "OUT.PNG" does not count as PNG and SaveImage writes it as a BMP.
bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, not an
// error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// True only if the open and the write both left the stream good.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Prints the message with the program prefix and returns exit code 1; command-line errors in main
// exit with 2 instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tovi-host: %s\n", message.c_str());
    return 1;
}

// What a DICOM file holds besides the image: the capture's description and
// teeth, the study and the instance's number in its series.
struct DicomContext {
    // The plug-in's DICOM description after a capture; empty for images that did not come from
    // one.
    std::vector<std::uint8_t> description;
    std::string teeth;
    // Points at the Host's copy of the study; null for reorient and replay.
    const DicomStudy* study = nullptr;
    int instanceNumber = 1;
};

// The image by the file's extension; the DICOM file needs the capture's description.
bool SaveImage(const std::string& path, const std::vector<std::uint8_t>& dib,
               const DicomContext& dicom, std::string& error) {
    // Any extension other than .png or .dcm is written as a BMP.
    if (EndsWith(path, ".png"))
        return WritePngFile(path, dib, error);
    if (EndsWith(path, ".dcm")) {
        // reorient and replay pass an empty context, so they cannot write .dcm.
        if (dicom.description.empty() || dicom.study == nullptr) {
            error = "DICOM files come from captures";
            return false;
        }
#if defined(_WIN32)
        error = "DICOM files are written by the native build";
        return false;
#else
        return WriteDicomFile(path, dib, dicom.description, dicom.teeth, *dicom.study,
                              dicom.instanceNumber, error);
#endif
    }
    return WriteBmpFile(path, dib, error);
}

// "out.png" for one capture, "out-1.png", "out-2.png" ... for a series.
std::string SeriesPath(const std::string& path, int index, int count) {
    if (count == 1)
        return path;
    // Example: "out.png" with index 2 gives "out-2.png", and "scan" with no dot gives "scan-2".
    const std::size_t dot = path.rfind('.');
    const std::size_t stem = dot == std::string::npos ? path.size() : dot;
    return path.substr(0, stem) + "-" + std::to_string(index) + path.substr(stem);
}

void PrintDescription(const std::vector<std::uint8_t>& record) {
    // One line per description field, with the name padded to 16 columns.
    for (const DescriptionField& field : DescriptionFields())
        std::printf("  %-16s %s\n", field.name, DescriptionText(record, field).c_str());
}

#if !defined(_WIN32)
StoreSettings StoreSettingsOf(const HostArguments& arguments) {
    // The values follow StoreSettings' member order: the calling AE title, then the timeout.
    return {arguments.callingAeTitle, static_cast<unsigned>(arguments.timeoutSeconds)};
}

// The archive and this station's title, refused before anything is captured or sent.
bool CheckArchive(const HostArguments& arguments, Archive& archive, std::string& error) {
    // The archive text is checked first, then this station's title; error holds the first problem
    // found.
    if (!ParseArchive(arguments.archive, archive, error))
        return false;
    error = CheckAeTitle(arguments.callingAeTitle);
    return error.empty();
}

int Store(const HostArguments& arguments) {
    Archive archive;
    std::string error;
    // Both --to and at least one file are required before any file is read.
    if (arguments.archive.empty() || arguments.files.empty())
        return Fail("store needs --to AET@HOST:PORT and one or more DICOM files");
    if (!CheckArchive(arguments, archive, error) ||
        !StoreFiles(archive, StoreSettingsOf(arguments), arguments.files, error))
        return Fail(error);
    std::printf("stored %zu file(s) in %s\n", arguments.files.size(), archive.Name().c_str());
    return 0;
}
#endif

class Host {
public:
    // arguments_ is a reference, so the arguments must outlive the Host. study_ is a copy that can
    // be completed without changing the parsed arguments.
    explicit Host(const HostArguments& arguments)
        : arguments_(arguments), study_(arguments.study) {}

    // Loads the plug-in, mounts it, runs the command, then calls PreUnmount whatever the command
    // returned. A failed load returns before any other plug-in call.
    int Run() {
        std::string error;
        if (!plugin_.Load(arguments_.plugin, error))
            return Fail(error);
        Mount();
        const int result = Dispatch();
        plugin_.PreUnmount();
        return result;
    }

private:
    // Setup runs in this order: directories, no main window, the status callback with the host's
    // sensor number, then the saved option record when --record is given. PostMount comes last,
    // after every setting is in place.
    void Mount() {
        plugin_.SetDirectories(arguments_.dataDirectory);
        plugin_.SetMainWindow(nullptr);
        plugin_.SetCallbacks(&StatusProgress::OnStatus, nullptr, arguments_.sensorNumber);
        if (!arguments_.recordFile.empty())
            plugin_.SetOptions(ReadFile(arguments_.recordFile));
        plugin_.PostMount();
    }

    // replay and store are handled in main, but on the Windows build store reaches here and gets
    // the unknown-command message after the plug-in was loaded.
    int Dispatch() {
        const std::string& command = arguments_.command;
        if (command == "info")
            return Info();
        if (command == "list") {
            ListSensors(plugin_);
            return 0;
        }
        if (command == "capture")
            return Capture();
        if (command == "options" || command == "configure")
            return Dialog(command == "configure");
        if (command == "reorient")
            return Reorient();
        return Fail("unknown command " + command);
    }

    int Info() {
        std::printf("interface version: 0x%08X\n", static_cast<unsigned>(plugin_.Version()));
        std::printf("sensor: %s\n", plugin_.SensorDefinition().c_str());
        std::printf("option record:\n");
        PrintOptionRecord(plugin_.Options());
        return 0;
    }

    int Capture() {
        if (arguments_.output.empty())
            return Fail("capture needs --out FILE");
        // The archive is checked before the first capture, so a bad --send fails without capturing
        // anything; --send also requires a .dcm output.
        if (!arguments_.archive.empty()) {
#if defined(_WIN32)
            return Fail("--send is for the native build");
#else
            std::string error;
            if (!EndsWith(arguments_.output, ".dcm"))
                return Fail("--send needs a DICOM file: --out FILE.dcm");
            if (!CheckArchive(arguments_, archive_, error))
                return Fail(error);
#endif
        }
#if !defined(_WIN32)
        CompleteStudy(study_); // one study and one series for all the captures
#endif
        // A series is wrapped in GroupStarted and GroupEnded. The loop stops at the first failed
        // capture, yet GroupEnded is still called.
        const bool series = arguments_.count > 1;
        if (series)
            plugin_.GroupStarted();
        int result = 0;
        for (int index = 1; index <= arguments_.count && result == 0; ++index)
            result = CaptureOne(SeriesPath(arguments_.output, index, arguments_.count), index);
        if (series)
            plugin_.GroupEnded();
        return result;
    }

    int CaptureOne(const std::string& path, int instanceNumber) {
        std::printf("%d-bit capture for teeth %s\n", arguments_.bits,
                    TeethListText(arguments_.permanentTeeth, arguments_.primaryTeeth).c_str());
        // Captures at the requested depth for the given teeth; an empty DIB means failure, with
        // the plug-in's error message as the reason.
        const std::vector<std::uint8_t> dib = plugin_.Capture(
            arguments_.bits == 16, arguments_.permanentTeeth, arguments_.primaryTeeth);
        // Finish runs before the result is checked, so the status output ends whether or not an
        // image came back.
        StatusProgress::Finish();
        if (dib.empty())
            return Fail("no image: " + plugin_.ErrorMessage());
        // The description is fetched from the plug-in right after its capture.
        const DicomContext dicom{plugin_.DicomInfo(),
                                 TeethListText(arguments_.permanentTeeth, arguments_.primaryTeeth),
                                 &study_, instanceNumber};
        PrintDescription(dicom.description);
        std::string error;
        if (!SaveImage(path, dib, dicom, error))
            return Fail(error);
        DibLayout layout;
        // Parsed only to print the width, height and bit count.
        ParseDib(dib, layout, error);
        std::printf("wrote %s (%d x %d, %d bits)\n", path.c_str(), layout.width, layout.height,
                    layout.bitCount);
        // Sending comes after the file is written, so the file exists even when the store fails.
        return Send(path);
    }

    // The written file to the archive of --send; on failure it stays where it is.
    int Send(const std::string& path) {
#if !defined(_WIN32)
        // Without --send nothing is stored.
        if (arguments_.archive.empty())
            return 0;
        std::string error;
        // Each capture is stored in an association of its own, one file per call.
        if (!StoreFiles(archive_, StoreSettingsOf(arguments_), {path}, error))
            return Fail(error + "\nthe image is kept in " + path);
        std::printf("stored %s in %s\n", path.c_str(), archive_.Name().c_str());
#else
        (void)path;
#endif
        return 0;
    }

    int Dialog(bool configuration) {
        bool confirmed = true;
        // Only the configuration dialog reports a cancel; the options sheet always counts as
        // confirmed.
        if (configuration)
            confirmed = plugin_.DisplayConfiguration();
        else
            plugin_.DisplayOptions();
        // The sensor is printed even after a cancel.
        std::printf("sensor: %s\n", plugin_.SensorDefinition().c_str());
        if (!confirmed)
            return Fail("the selection was cancelled");
        // The record is written only after a confirmed dialog and only when --record names a file.
        if (!arguments_.recordFile.empty()) {
            if (!WriteFile(arguments_.recordFile, plugin_.Options()))
                return Fail("cannot write " + arguments_.recordFile);
            std::printf("saved the option record in %s\n", arguments_.recordFile.c_str());
        }
        return 0;
    }

    int Reorient() {
        std::vector<std::uint8_t> dib;
        std::string error;
        if (arguments_.output.empty() || !ReadBmpFile(arguments_.input, dib, error))
            return Fail(arguments_.output.empty() ? "reorient needs --in and --out" : error);
        DibLayout layout;
        ParseDib(dib, layout, error);
        // The 16-bit flag follows the input BMP's bit count, and the two pairs of masks give the
        // old and the new teeth.
        const std::vector<std::uint8_t> turned = plugin_.Reorient(
            dib, layout.bitCount == 16, arguments_.permanentTeeth, arguments_.primaryTeeth,
            arguments_.newPermanentTeeth, arguments_.newPrimaryTeeth);
        if (turned.empty())
            return Fail("no image: " + plugin_.ErrorMessage());
        // The empty context makes a .dcm output fail.
        if (!SaveImage(arguments_.output, turned, {}, error))
            return Fail(error);
        std::printf("wrote %s\n", arguments_.output.c_str());
        return 0;
    }

    const HostArguments& arguments_;
    HostPlugin plugin_;
    DicomStudy study_;
#if !defined(_WIN32)
    Archive archive_;
#endif
};

// Runs a dump through the replay chain without loading the plug-in; the option record is read when
// --record names a file.
int Replay(const HostArguments& arguments) {
    ReplayRequest request;
    request.dumpPath = arguments.input;
    request.family = arguments.family;
    request.sixteenBit = arguments.bits == 16;
    request.permanentTeeth = arguments.permanentTeeth;
    request.primaryTeeth = arguments.primaryTeeth;
    if (!arguments.recordFile.empty())
        request.options = ReadFile(arguments.recordFile);
    std::vector<std::uint8_t> dib;
    std::string error;
    // The output is required before the dump is read.
    if (arguments.output.empty())
        return Fail("replay needs --in DUMP and --out FILE");
    if (!ReplayDump(request, dib, error) || !SaveImage(arguments.output, dib, {}, error))
        return Fail(error);
    std::printf("wrote %s\n", arguments.output.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HostArguments arguments;
    arguments.plugin = TOVI_HOST_DEFAULT_PLUGIN;
    std::string error;
    // argv[0] is skipped. A parse error prints the reason and the usage and exits with 2.
    if (!ParseHostArguments(std::vector<std::string>(argv + 1, argv + argc), arguments, error)) {
        std::fprintf(stderr, "tovi-host: %s\n%s", error.c_str(), kHostUsage);
        return 2;
    }
    // replay and, on the native build, store run without a Host, so no plug-in is loaded for them.
    if (arguments.command == "replay")
        return Replay(arguments);
#if !defined(_WIN32)
    if (arguments.command == "store")
        return Store(arguments);
#endif
    // For list, PrepareSensorList is called before the Host loads the plug-in.
    if (arguments.command == "list")
        PrepareSensorList();
    return Host(arguments).Run();
}
