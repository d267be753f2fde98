/*
 * Drives the optional enhancement library. Load is lazy: it returns 1 at once when the library is
 * already loaded and 0 for good after GiveUp. A failure to find or load the file only warns, so
 * the next Load tries again. Enhance loads the library if needed, maps the level to a parameter
 * pair, runs ProcessImage and copies its samples into a new 16-bit image. A failure during Init or
 * processing goes to GiveUp, which closes the library and bars further use. Unload closes it
 * without barring a later reload.
 */
#include "plugin/PqeAdapter.h"

#include <algorithm>

#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "plugin/PluginState.h"
#include "support/LogChannels.h"
#include "support/TextFormat.h"

namespace {

const char* const kLibraryName = "pqekip.dll";

// The box's owner is the host's main window; it is task-modal, topmost and brought to the
// foreground.
void Warn(const std::string& caption, const std::string& text) {
    platform::MessageBoxes().Show(PluginModule::Instance().state.mainWindow, text, caption,
                                  platform::kBoxOk | platform::kBoxIconWarning |
                                      platform::kBoxTaskModal | platform::kBoxTopmost |
                                      platform::kBoxSetForeground);
}

// The format comes from the translation, so it is never given to printf: each
// "%s" it keeps takes the next value, in order.
std::string Filled(std::string text, std::initializer_list<std::string> values) {
    // For example, "Unable to load imaging DLL '%s'" with one value becomes the sentence with the
    // library name inserted. Values beyond the placeholders are ignored, extra "%s" stay as
    // literal text, and searching resumes after each inserted value, so a "%s" inside a value is
    // left alone.
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

struct Parameters {
    int third, fourth;
};

// Levels 1 and 3 have their own pairs; any other level gets the middle pair.
Parameters ParametersOf(std::int32_t level) {
    if (level == 1)
        return {62, 13};
    if (level == 3)
        return {38, 3};
    return {50, 9};
}

} // namespace

// Past SEDPreUnmount only the module's unloading destroys a loaded adapter:
// the library may be detached already, and Windows holds its loader lock.
CPQEDLL_IFace::~CPQEDLL_IFace() {
    // Abandon is used in place of Close, so the destructor makes no call into the library.
    if (library_)
        library_->Abandon();
}

// True when a function is missing (the warning has been shown).
bool CPQEDLL_IFace::ReportMissingFunctions() const {
    // Collects the names of any missing functions among the four, joined with ", ", for the
    // warning.
    const platform::EnhancementFunctions found = library_->Functions();
    std::string missing;
    auto note = [&](bool present, const char* name) {
        if (!present)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    };
    note(found.init, "Init()");
    note(found.processPreview, "ProcessPreview()");
    note(found.processImage, "ProcessImage()");
    note(found.close, "Close()");
    if (missing.empty())
        return false;
    Warn(Translate("Imaging Function Warning"),
         Filled(Translate("WARNING!  The imaging DLL '%s' did not contain the following "
                          "functions!  This may result in limited image capture "
                          "functionality!\n\n%s"),
                {kLibraryName, missing}));
    return true;
}

int CPQEDLL_IFace::Load() {
    if (library_)
        return 1;
    if (givenUp_)
        return 0;
    // Looks first in the directory set by SetLibraryDirectory, otherwise in the module's own
    // directory.
    const std::string path = platform::FindLibraryFile(
        libraryDirectory_.value_or(platform::ModuleDirectory()), kLibraryName);
    // Preset so that the log gives a reason even when no file path is found.
    std::string failure = "no file of that name";
    if (!path.empty())
        library_ = platform::LoadEnhancementLibrary(path, bounds_, failure);
    if (!library_) {
        SetLastErrorText(Filled(Translate("Unable to load imaging DLL '%s'"), {kLibraryName}));
        CaptureLog.Log("PQE::Load()::%s: %s", kLibraryName, failure.c_str());
        Warn(Translate("PQE Enhancement"),
             Filled(Translate("The PQE enhancement could not be applied.  The '%s' DLL file "
                              "could not be loaded"),
                    {kLibraryName}));
        return 0;
    }
    if (ReportMissingFunctions())
        return 0;
    // Init receives window_, so SetWindow must come before the first successful load to reach the
    // library.
    if (!library_->Init(window_)) {
        GiveUp("Init");
        return 0;
    }
    return 1;
}

std::unique_ptr<CKIPImage16Bit> CPQEDLL_IFace::Enhance(const CKIPImage16Bit& image,
                                                       std::int32_t level) {
    // Load runs first, so even a level-0 call loads the library. Any failed condition returns
    // null, and the chain keeps its own image.
    if (Load() == 0 || level == 0 || !library_->Functions().processImage || !image.IsValid())
        return nullptr;
    const Parameters parameters = ParametersOf(level);
    // Resolutions are passed in pixels per metre, narrowed to 32 bits.
    const platform::SamplesView source{image.GetWidth(),
                                       image.GetHeight(),
                                       static_cast<std::int32_t>(image.GetResolutionXPPM()),
                                       static_cast<std::int32_t>(image.GetResolutionYPPM()),
                                       image.GetPixels(),
                                       image.GetStride()};
    platform::Samples16 enhanced;
    if (!library_->ProcessImage(source, parameters.third, parameters.fourth, enhanced)) {
        GiveUp("ProcessImage");
        return nullptr;
    }
    auto result = std::make_unique<CKIPImage16Bit>();
    // The image is created with the pitch the library returned, then given the source's resolution
    // below.
    if (!result->Create(enhanced.width, enhanced.height,
                        static_cast<std::uint32_t>(enhanced.Pitch()), 16, 1, 1))
        return nullptr;
    std::copy(enhanced.samples.begin(), enhanced.samples.end(), result->GetPixels());
    result->SetResolution(image.GetResolutionX(), image.GetResolutionY());
    return result;
}

// A library that failed is closed if it still can be and never called again:
// whatever state it kept is suspect.
void CPQEDLL_IFace::GiveUp(const char* call) {
    // The failure text is read before Close, while the library can still report it.
    const std::string failure = library_->Failure();
    library_->Close();
    library_.reset();
    givenUp_ = true;
    SetLastErrorText(
        FormatText("The imaging DLL '%s' failed in %s(): %s", kLibraryName, call, failure.c_str()));
    CaptureLog.Log("PQE::%s()::%s", call, LastErrorText().c_str());
    Warn(Translate("PQE Enhancement"),
         Filled(Translate("The PQE enhancement could not be applied.  The imaging DLL '%s' "
                          "stopped working and will not be used again until the program is "
                          "restarted."),
                {kLibraryName}));
}

// Does not set givenUp_, so a later Load may load the library again.
void CPQEDLL_IFace::Unload() {
    if (!library_)
        return;
    library_->Close();
    library_.reset();
}
