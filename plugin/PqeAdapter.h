#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/EnhancementLibrary.h"
#include "plugin/ImageHandOff.h"

// The optional external enhancement library "pqekip.dll": loaded on first
// need from the plug-in's own folder (or the system's), called through four
// plain functions, closed by Unload (the module calls it at SEDPreUnmount).
// Under Windows it runs in a helper process: a library that faults, hangs or
// leaves no result is given up with a warning, the image goes on unenhanced,
// and the library is not used again while this adapter lives (the module).
// An adapter that goes while still loaded (the module unloading) calls into
// the library no more.
class CPQEDLL_IFace : public ImageEnhancer {
public:
    CPQEDLL_IFace() = default;
    ~CPQEDLL_IFace() override;
    CPQEDLL_IFace(const CPQEDLL_IFace&) = delete;
    CPQEDLL_IFace& operator=(const CPQEDLL_IFace&) = delete;

    // 1 when the library is loaded (now or earlier), 0 otherwise.
    int Load();
    std::unique_ptr<CKIPImage16Bit> Enhance(const CKIPImage16Bit& image,
                                            std::int32_t level) override;
    void Unload() override;
    // The capture dialog's window, handed to the library's Init.
    void SetWindow(void* window) override { window_ = window; }
    // Where the library is looked for first (tests); the plug-in's folder otherwise.
    void SetLibraryDirectory(std::string directory) { libraryDirectory_ = std::move(directory); }
    // How long the library may take before it counts as hung.
    void SetBounds(const platform::EnhancementBounds& bounds) { bounds_ = bounds; }

private:
    bool ReportMissingFunctions() const;
    void GiveUp(const char* call);

    std::unique_ptr<platform::EnhancementLibrary> library_;
    bool givenUp_ = false;
    void* window_ = nullptr;
    std::optional<std::string> libraryDirectory_;
    platform::EnhancementBounds bounds_;
};
