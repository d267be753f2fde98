#pragma once

#include <string>

// The patient and study a host gives its captures, as DICOM attributes. A
// series of captures shares one study and one series; each is an instance.
struct DicomStudy {
    std::string patientName; // PN: "Family^Given^Middle^Prefix^Suffix"
    std::string patientId;
    std::string birthDate; // DA: YYYYMMDD
    std::string sex;       // M, F or O
    std::string accession;
    std::string studyUid; // made when empty
    std::string studyId = "1";
    std::string seriesUid; // made when empty
};

// "" when the value can stand in its attribute, otherwise why not.
std::string CheckPersonName(const std::string& value);
std::string CheckPatientId(const std::string& value);
std::string CheckDate(const std::string& value);
std::string CheckSex(const std::string& value);
std::string CheckAccession(const std::string& value);
std::string CheckUid(const std::string& value);
// The local date or time now in strftime's `format` ("%Y%m%d", "%H%M%S").
std::string LocalNow(const char* format);
// Whether every text is plain ASCII (ISO_IR 100 serves), else UTF-8 (ISO_IR 192).
bool IsAscii(const DicomStudy& study);
