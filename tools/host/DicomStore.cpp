/*
 * Sends DICOM files to an archive by C-STORE and parses the archive's AET@HOST:PORT form.
 * StoreFiles first reads each file's meta header, so an unreadable file ends the call before any
 * network traffic. The SOP classes and transfer syntaxes found there decide which presentation
 * contexts are proposed, all in one association. Each file goes on the context that matches its
 * class and syntax, or else on any context accepted for its class. Every failure is gathered into
 * one message after all files have been tried.
 */
#include "tools/host/DicomStore.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// One file to send, with the two meta-header values that choose its presentation context.
struct StoredFile {
    std::string path;
    std::string sopClass;
    std::string transferSyntax;
};

// Formats the low 16 bits as 0x and four upper-case hex digits, so 0x1F gives "0x001F"; the 8-byte
// buffer fits those six characters and the terminator.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// The SOP class and transfer syntax from the file's meta header.
bool ReadMeta(const std::string& path, StoredFile& file, std::string& error) {
    DcmFileFormat format;
    // EXS_Unknown lets the toolkit detect the encoding. The whole file is loaded, so a file that
    // cannot be parsed fails here, before any association exists.
    if (format.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 0).bad()) {
        error = "cannot read " + path + " as a DICOM file";
        return false;
    }
    OFString sopClass, syntax;
    DcmMetaInfo* meta = format.getMetaInfo();
    if (meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).bad() ||
        meta->findAndGetOFString(DCM_TransferSyntaxUID, syntax).bad()) {
        error = path + " has no SOP class or transfer syntax in its meta header";
        return false;
    }
    // The values are copied out of the toolkit's strings, and file is only written when both were
    // found.
    file = {path, sopClass.c_str(), syntax.c_str()};
    return true;
}

// Groups the files by SOP class so each class gets one presentation context. Each class's list
// holds its files' own syntaxes and explicit and implicit little endian, each once, in first-seen
// order. Example: for class A, two files in explicit little endian and then one in syntax X give
// [explicit, implicit, X].
void AddContexts(DcmSCU& scu, const std::vector<StoredFile>& files) {
    std::map<std::string, OFList<OFString>> syntaxes;
    for (const StoredFile& file : files) {
        OFList<OFString>& list = syntaxes[file.sopClass];
        for (const char* syntax :
             {file.transferSyntax.c_str(), UID_LittleEndianExplicitTransferSyntax,
              UID_LittleEndianImplicitTransferSyntax})
            if (std::find(list.begin(), list.end(), OFString(syntax)) == list.end())
                list.push_back(syntax);
    }
    // Contexts are proposed in the map's order, which is the sorted order of the SOP class UID
    // strings.
    for (const auto& [sopClass, list] : syntaxes)
        scu.addPresentationContext(sopClass.c_str(), list);
}

// Success, or a warning (0xB...), means the archive holds the instance.
bool Stored(Uint16 status) {
    // Any status from 0xB000 to 0xBFFF passes through its top four bits; every other non-zero
    // status counts as refused.
    return status == STATUS_Success || (status & 0xF000) == 0xB000;
}

std::string Association(const Archive& archive, const StoreSettings& settings,
                        const OFCondition& condition) {
    // A rejection names both AE titles, since those are what the association carried. Any other
    // failure reports the toolkit's condition text.
    if (condition == DUL_ASSOCIATIONREJECTED)
        return "the archive " + archive.Name() + " rejected the association (called AE title '" +
               archive.calledAeTitle + "', calling AE title '" + settings.callingAeTitle +
               "'): check both with the archive's administrator";
    return "cannot reach the archive " + archive.Name() + ": " + condition.text();
}

} // namespace

// Returns an empty string when the title is usable, else the message. An empty or all-space title
// counts as blank; a byte below 0x20 or from 0x7F up, or a backslash, is refused, and so is any
// title over 16 bytes.
std::string CheckAeTitle(const std::string& title) {
    const bool blank = title.find_first_not_of(' ') == std::string::npos;
    const bool bad = std::any_of(title.begin(), title.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
               c == '\\';
    });
    if (blank || bad || title.size() > 16)
        return "an AE title is 1 to 16 ASCII characters, no backslash: '" + title + "'";
    return {};
}

bool ParseArchive(const std::string& text, Archive& archive, std::string& error) {
    // Splits at the first '@' and the last ':'. Example: "ARCH@host1:104" gives the title ARCH,
    // the host host1 and port 104.
    const std::size_t at = text.find('@');
    const std::size_t colon = text.rfind(':');
    // The error is set up front so every early false return carries the shape message; only the
    // title check at the end replaces it.
    error = "an archive is given as AET@HOST:PORT, not '" + text + "'";
    // colon - at < 2 refuses an empty host, as in "A@:104", and colon + 1 == size refuses an empty
    // port.
    if (at == std::string::npos || colon == std::string::npos || colon < at ||
        colon + 1 == text.size() || colon - at < 2)
        return false;
    const std::string port = text.substr(colon + 1);
    // At most five digits keeps stoul in range before the 1 to 65535 check; "70000" passes here
    // and fails below.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    archive = {text.substr(0, at), text.substr(at + 1, colon - at - 1),
               static_cast<unsigned>(std::stoul(port))};
    if (archive.port == 0 || archive.port > 65535)
        return false;
    error = CheckAeTitle(archive.calledAeTitle);
    return error.empty();
}

bool StoreFiles(const Archive& archive, const StoreSettings& settings,
                const std::vector<std::string>& paths, std::string& error) {
    // All files are read before the network starts, so one bad path fails the whole call and
    // nothing is sent.
    std::vector<StoredFile> files(paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index)
        if (!ReadMeta(paths[index], files[index], error))
            return false;
    // The toolkit's own progress lines would mix with ours; its warnings stay.
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    DcmSCU scu;
    scu.setAETitle(settings.callingAeTitle.c_str());
    scu.setPeerAETitle(archive.calledAeTitle.c_str());
    scu.setPeerHostName(archive.host.c_str());
    scu.setPeerPort(static_cast<Uint16>(archive.port));
    // One timeout covers connecting, association negotiation and each DIMSE answer; the
    // nonblocking mode set below is what lets the DIMSE timeout apply.
    scu.setConnectionTimeout(static_cast<Sint32>(settings.timeoutSeconds));
    scu.setACSETimeout(settings.timeoutSeconds);
    scu.setDIMSETimeout(settings.timeoutSeconds);
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    // Contexts must be added before negotiateAssociation, which proposes them.
    AddContexts(scu, files);
    if (OFCondition condition = scu.initNetwork(); condition.bad()) {
        error = "cannot start the network for " + archive.Name() + ": " + condition.text();
        return false;
    }
    if (OFCondition condition = scu.negotiateAssociation(); condition.bad()) {
        error = Association(archive, settings, condition);
        return false;
    }
    std::string failures;
    for (const StoredFile& file : files) {
        // The exact class and syntax pair is looked up first; 0 means none, and then any context
        // accepted for the SOP class is used.
        const T_ASC_PresentationContextID context =
            scu.findPresentationContextID(file.sopClass.c_str(), file.transferSyntax.c_str());
        const T_ASC_PresentationContextID any =
            context != 0 ? context : scu.findAnyPresentationContextID(file.sopClass.c_str(), "");
        Uint16 status = 0;
        // With no usable context nothing is sent, and the condition is set to EC_IllegalCall so it
        // is never good; the first branch below reports that file.
        OFCondition condition = any == 0
                                    ? OFCondition(EC_IllegalCall)
                                    : scu.sendSTORERequest(any, file.path.c_str(), nullptr, status);
        if (any == 0)
            failures += "\n  " + file.path + ": the archive accepts no image of its SOP class " +
                        file.sopClass;
        else if (condition.bad())
            failures += "\n  " + file.path + ": " + condition.text();
        else if (!Stored(status))
            failures += "\n  " + file.path + ": refused with status " + Hex(status);
    }
    // The association is released only after every file was tried, so one refused file does not
    // stop the rest.
    scu.releaseAssociation();
    if (failures.empty())
        return true;
    error = "the archive " + archive.Name() + " did not store every file:" + failures;
    return false;
}
