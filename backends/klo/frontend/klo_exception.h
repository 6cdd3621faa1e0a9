#pragma once
// The exceptions of the KLO back end and their translation into the data-access family.
//
// Every failure that leaves the back end passes through TranslateKloException, once, where the
// operation ends. A container failure (CKPSException) becomes the sentence its code stands for
// in one table ("not a Tarnex container", "session cut short", ...) with the code in
// hexadecimal; the container library's own text (its proxy's FormatError) goes to the
// data-access log. Where the failing record is known, the reason names it with its block type and
// keys and the file offset reached; the container file is named as the exception's path:
//   "<folder>/analysis.klo: variable table (block type 0x13D, keys 7, 1, 0, 1010, 0) at 0x2a4:
//    reading incomplete: 0xffffffff bytes needed, 0x58 left"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {

/// Instrument-information data that cannot be interpreted. what() is the generic text; the
/// message member carries the reason.
class CInstrumentInformationException : public std::exception {
public:
    CInstrumentInformationException(int errorCode, std::string text)
        : code(errorCode), message(std::move(text)) {}
    const char* what() const noexcept override { return "Unknown exception"; }

    int code;
    std::string message;
};

namespace OMRA {
namespace KLO {

/// Where a KLO failure happened, as far as the translating code knows it.
struct KloFailurePlace {
    /// The container file; empty when not known.
    std::string file;
    /// The record being read, with its block type and keys; empty when not known.
    std::string record;
    /// The file offset reached in the record; meaningful when `hasOffset`.
    uint64_t offset = 0;
    bool hasOffset = false;
    /// False when the container's checksum did not match when it was read (a damaged or cut
    /// file): a failure then says so, with `containerDamage` when the walk met a failure.
    bool containerIntact = true;
    /// What the container's session walk met ("block payload cut short: ..."); may be empty.
    std::string containerDamage;
    /// The walk stopped at a session still being written: `containerDamage` says so, and nothing
    /// in the container is damaged.
    bool containerBeingWritten = false;
    /// Put before the text of a generic-library failure ("CKloAnalysis::CKloAnalysis ").
    std::string prefix;
};

/// The sentence a user reads for container code `code` (0xC40000xx); `m1`, the exception's first
/// text, tells a cut file ("read error") from damaged bytes. Null for a code the table lacks.
const char* ContainerFailureSentence(uint32_t code, const std::string& m1) noexcept;

/// The sentence of container code `code` followed by what its texts add (where the read stopped,
/// a platform error), the texts equal to `path` left out; the library's own text for a code the
/// table lacks is not known here, so such a code gives "code C40000xx".
std::string ContainerFailureText(uint32_t code, const std::string& m1, const std::string& m2,
                                 const std::string& m3, const std::string& m4, const std::string& m5,
                                 const std::string& path);

/// Rethrows the active exception as a data-access exception:
/// CGvlSuppException 25 (wrong magic) -> COMRAContentException 7; other CGvlSuppException -> 6;
/// CKPSException 0xC4000040 (bad file header) -> COMRAContentException 133; other CKPSException
/// -> COMRAGvlException 6 (text: the code's sentence and code); CInstrumentInformationException
/// -> COMRAContentException 304; any other GVL exception -> COMRAGvlException 6. A standard
/// exception raised while a named record was read -> COMRAGvlException 6 with its text; other
/// standard exceptions and data-access exceptions pass with their type and code. Every exception
/// that leaves names `place`'s file and, when it names none yet, the record. Call it only inside
/// a catch handler.
[[noreturn]] void TranslateKloException(const KloFailurePlace& place);
/// The same without a known place.
[[noreturn]] void TranslateKloException();

/// The checked record view's handler of the KLO reader: COMRAContentException 100 "reading
/// incomplete" naming the record, the file offset of the refused read and the bytes wanted and
/// left.
[[noreturn]] void ThrowKloRecordFault(const GVL::GENERIC::RecordFault& fault);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
