#include "backends/klo/frontend/klo_exception.h"

#include <cinttypes>
#include <cstdio>

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

/// One container code: the data-access exception it becomes and what the user reads. A code
/// whose first text can be "read error" has a second sentence for a file that ends too early.
struct ContainerFailure {
    uint32_t code;
    bool content;  ///< COMRAContentException with `omraCode`; else COMRAGvlException 6
    int32_t omraCode;
    const char* sentence;
    const char* cutShort;  ///< for the first text "read error"; null when the code has none
};

constexpr ContainerFailure kContainerFailures[] = {
    {Tarnex::KpsError::SummaryWithoutCollection, false, OmraError::GvlFailure,
     "no summary collection for this block type", nullptr},
    {Tarnex::KpsError::FileChangedBehindContainer, false, OmraError::GvlFailure,
     "container changed on disk while it was read", nullptr},
    {Tarnex::KpsError::WildcardKeyInDirectory, false, OmraError::GvlFailure, "block key holds a wildcard",
     nullptr},
    {Tarnex::KpsError::BlockNotFound, false, OmraError::GvlFailure, "not found", nullptr},
    {Tarnex::KpsError::AmbiguousSearch, false, OmraError::GvlFailure, "stored more than once", nullptr},
    {Tarnex::KpsError::SessionHeaderUnreadable, false, OmraError::GvlFailure, "session header damaged",
     "session cut short"},
    {Tarnex::KpsError::WriteSessionHeaderNotWritten, false, OmraError::GvlFailure,
     "session header not written", nullptr},
    {Tarnex::KpsError::BlockHeaderUnreadable, false, OmraError::GvlFailure, "block header damaged",
     "block cut short"},
    {Tarnex::KpsError::BlockPayloadUnreadable, false, OmraError::GvlFailure, "block payload damaged",
     "block payload cut short"},
    {Tarnex::KpsError::BlockNotWritten, false, OmraError::GvlFailure, "block not written", nullptr},
    {Tarnex::KpsError::FileHeaderInvalid, true, OmraError::BadContainerHeader, "not a Tarnex container",
     nullptr},
    {Tarnex::KpsError::PlatformFileError, false, OmraError::GvlFailure, "file error", nullptr},
    {Tarnex::KpsError::PathIsFolder, false, OmraError::GvlFailure, "a folder, not a container file", nullptr},
    {Tarnex::KpsError::ContainerReadOnly, false, OmraError::GvlFailure, "container is read-only", nullptr},
    {Tarnex::KpsError::PathMissing, false, OmraError::GvlFailure, "no such file", nullptr},
    {Tarnex::KpsError::CollectionShorterThanCount, false, OmraError::GvlFailure,
     "collection shorter than its count", nullptr},
    {Tarnex::KpsError::DiskSpaceTooLow, false, OmraError::GvlFailure, "too little free space", nullptr},
};

const ContainerFailure* FindContainerFailure(uint32_t code) noexcept {
    for (const ContainerFailure& failure : kContainerFailures)
        if (failure.code == code) return &failure;
    return nullptr;
}

/// "C4000038": the code as the container library prints it.
std::string CodeText(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRIX32, code);
    return text;
}

/// The texts that add something to the sentence of `code`: not the keyword the sentence was
/// chosen by, not the container's path (the exception names the file). Only codes whose texts
/// carry a detail (where the read stopped, a platform error) have any.
std::string ContainerDetail(uint32_t code, const std::string* const (&texts)[5], const std::string& path) {
    switch (code) {
        case Tarnex::KpsError::SessionHeaderUnreadable:
        case Tarnex::KpsError::BlockHeaderUnreadable:
        case Tarnex::KpsError::BlockPayloadUnreadable:
        case Tarnex::KpsError::FileHeaderInvalid:
        case Tarnex::KpsError::PlatformFileError:
            break;
        default:
            return std::string();
    }
    std::string detail;
    for (const std::string* text : texts) {
        if (text->empty() || *text == "read error" || *text == "magic mismatch" ||
            *text == "uniqueID mismatch" || *text == "inflate error" ||
            *text == "inflated payload too large" || *text == path)
            continue;
        if (!detail.empty()) detail += ", ";
        detail += *text;
    }
    return detail;
}

/// Names the file and, when the exception names no record yet, the record of `place`.
void NamePlace(COMRABaseException& e, const KloFailurePlace& place) {
    if (!place.record.empty() && place.hasOffset && e.GetRecordKind().empty())
        e.SetRecordContext(place.record, place.offset, e.GetDetail());
    e.AddFilePath(place.file);
}

/// `text`, after the record when the record is known but no offset in it.
std::string InRecord(const KloFailurePlace& place, const std::string& text) {
    if (place.record.empty() || place.hasOffset) return text;
    return place.record + ": " + text;
}

template <class Exception>
[[noreturn]] void ThrowAt(const KloFailurePlace& place, int32_t code, const char* file, int line,
                          const std::string& text) {
    Exception e(code, file, line, InRecord(place, text));
    NamePlace(e, place);
    throw e;
}

/// What a record tag stands for, in words: "a date" for CDateTimeTZI.
std::string TaggedValue(const std::string& name) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"CAnalysisDataEntry", "the analysis record"},
        {"CUserEntry", "the user record"},
        {"CMethodDataEntry", "the method record"},
        {"CRegistrationEntry", "the registration record"},
        {"CComponentDataEntry", "the component record"},
        {"CInstrumentDataEntry", "the instrument record"},
        {"CSampleDataEntry", "the sample record"},
        {"CGenericVarTab", "the variable table"},
        {"CGenericVarTabEntry", "a variable-table entry"},
        {"CVariableVal", "a variable value"},
        {"CDateTimeTZI", "a date"},
        {"CDateTime", "a date"},
        {"CArray", "a list"},
    };
    for (const auto& [tag, words] : kWords)
        if (name == tag) return words;
    if (name.rfind("CString", 0) == 0) return "a text";
    return "a stored value";
}

/// A record's tag or version that does not match, in words, from the generic library's text
/// ("Reading wrong CMagicNumber from CBinaryReader (Found 0x0 (<unknown number>) but expected
/// 0xbfa21edc (CDateTimeTZI))"): "damaged: a date begins here with the tag 0xbfa21edc, but 0x0
/// is stored". Empty when the text is not of that form.
std::string RecordTagText(long code, const std::string& message) {
    if (code == GVL::GENERIC::GvlError::WrongMagicNumber) {
        unsigned long found = 0;
        unsigned long expected = 0;
        const std::size_t at = message.find("Found 0x");
        const std::size_t but = message.find(" but expected 0x");
        if (at == std::string::npos || but == std::string::npos ||
            std::sscanf(message.c_str() + at, "Found 0x%lx", &found) != 1 ||
            std::sscanf(message.c_str() + but, " but expected 0x%lx", &expected) != 1)
            return std::string();
        const std::size_t open = message.find('(', but);
        const std::size_t close = message.find(')', open == std::string::npos ? but : open);
        const std::string name = open == std::string::npos || close == std::string::npos
                                     ? std::string()
                                     : message.substr(open + 1, close - open - 1);
        char text[160];
        std::snprintf(text, sizeof text, " begins here with the tag 0x%08lx, but 0x%08lx is stored", expected,
                      found);
        return "damaged: " + TaggedValue(name) + text;
    }
    if (code == GVL::GENERIC::GvlError::WrongVersionNumber) {
        int foundMajor = 0;
        int foundMinor = 0;
        int major = 0;
        int minor = 0;
        const std::size_t at = message.find("Found V");
        if (at == std::string::npos || std::sscanf(message.c_str() + at, "Found V%d.%d but expecting V%d.%d",
                                                   &foundMajor, &foundMinor, &major, &minor) != 4)
            return std::string();
        char text[160];
        std::snprintf(text, sizeof text, "damaged: the version stored here is %d.%d, where it must be %d.%d",
                      foundMajor, foundMinor, major, minor);
        return text;
    }
    return std::string();
}

}  // namespace

std::string ContainerFailureText(uint32_t code, const std::string& m1, const std::string& m2,
                                 const std::string& m3, const std::string& m4, const std::string& m5,
                                 const std::string& path) {
    const char* sentence = ContainerFailureSentence(code, m1);
    if (sentence == nullptr) return "code " + CodeText(code);
    const std::string* const texts[5] = {&m1, &m2, &m3, &m4, &m5};
    const std::string detail = ContainerDetail(code, texts, path);
    return detail.empty() ? std::string(sentence) : std::string(sentence) + ": " + detail;
}

const char* ContainerFailureSentence(uint32_t code, const std::string& m1) noexcept {
    const ContainerFailure* failure = FindContainerFailure(code);
    if (failure == nullptr) return nullptr;
    return failure->cutShort != nullptr && m1 == "read error" ? failure->cutShort : failure->sentence;
}

void TranslateKloException(const KloFailurePlace& place) {
    try {
        throw;
    } catch (COMRABaseException& e) {
        NamePlace(e, place);
        throw;
    } catch (const GVL::GENERIC::CGvlSuppException& e) {
        // A tag or version of a record that does not match: said in words, where the record
        // and its offset are known.
        const std::string worded =
            place.record.empty() ? std::string() : RecordTagText(e.Code(), e.Message());
        if (!worded.empty() && e.Code() == GVL::GENERIC::GvlError::WrongMagicNumber)
            ThrowAt<COMRAContentException>(place, OmraError::WrongMagicNumber, __FILE__, __LINE__, worded);
        if (!worded.empty())
            ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__, worded);
        if (e.Code() == GVL::GENERIC::GvlError::WrongMagicNumber)
            ThrowAt<COMRAContentException>(place, OmraError::WrongMagicNumber, __FILE__, __LINE__,
                                           place.prefix + e.Message());
        ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__,
                                   place.prefix + e.Message());
    } catch (const Tarnex::CKPSException& e) {
        // The container library's own text stays in the data-access log; the user reads the
        // sentence of its code.
        LogMessage(e.Message(), kLogError);
        // Texts evicted from the library's table read as empty: the sentence alone.
        const Tarnex::CKPSException::STexts texts = e.Texts();
        std::string text = ContainerFailureSentence(e.Code(), texts.m1) == nullptr
                               ? e.Message()
                               : ContainerFailureText(e.Code(), texts.m1, texts.m2, texts.m3, texts.m4,
                                                      texts.m5, place.file);
        if (place.containerBeingWritten)
            text += "; " + place.containerDamage;
        else if (!place.containerIntact)
            text += place.containerDamage.empty()
                        ? "; the container checksum does not match (a damaged or cut file)"
                        : "; the container is damaged: " + place.containerDamage;
        // The code is the library's word: the log keeps it with the library's text.
        const ContainerFailure* failure = FindContainerFailure(e.Code());
        if (failure != nullptr && failure->content)
            ThrowAt<COMRAContentException>(place, failure->omraCode, __FILE__, __LINE__, text);
        ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__, text);
    } catch (const CInstrumentInformationException& e) {
        ThrowAt<COMRAContentException>(place, OmraError::UnsupportedVersion, __FILE__, __LINE__, e.message);
    } catch (const GVL::GENERIC::CGvlException& e) {
        ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__,
                                   place.prefix + e.Message());
    } catch (const GVL::GENERIC::GVLBaseException& e) {
        const char* text = e.what();
        ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__, text ? text : "");
    } catch (const std::exception& e) {
        // A record whose content its reader refused (a count no vector can hold, an index outside
        // its table): damaged content of that record.
        if (place.record.empty()) throw;
        ThrowAt<COMRAGvlException>(place, OmraError::GvlFailure, __FILE__, __LINE__, e.what());
    }
}

void TranslateKloException() { TranslateKloException(KloFailurePlace{}); }

void ThrowKloRecordFault(const GVL::GENERIC::RecordFault& fault) {
    COMRAContentException e(OmraError::ReadingIncomplete, __FILE__, __LINE__, "reading incomplete");
    char detail[64];
    std::snprintf(detail, sizeof detail, "0x%" PRIx64 " bytes needed, 0x%" PRIx64 " left", fault.wanted,
                  fault.left);
    e.SetRecordContext(fault.kind != nullptr ? fault.kind : "record", fault.offset, detail);
    throw e;
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
