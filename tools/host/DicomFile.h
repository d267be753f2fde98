#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/DicomStudy.h"

// A Digital Intra-Oral X-Ray Image (for presentation) made from a captured
// DIB and the plug-in's DICOM description record of that capture.
// `instanceNumber` counts the captures of the study's series from 1.
bool WriteDicomFile(const std::string& path, const std::vector<std::uint8_t>& dib,
                    const std::vector<std::uint8_t>& description, const std::string& teethText,
                    const DicomStudy& study, int instanceNumber, std::string& error);
// New UIDs for the study and series where the host gave none.
void CompleteStudy(DicomStudy& study);
