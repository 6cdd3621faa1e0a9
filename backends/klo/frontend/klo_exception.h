#pragma once
// The exceptions of the KLO back end and their translation into the data-access family.

#include <exception>
#include <string>
#include <utility>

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

/// Rethrows the active exception as a data-access exception, keeping its message text:
/// CGvlSuppException 25 (wrong magic) -> COMRAContentException 7; other CGvlSuppException -> 6;
/// CKPSException 0xC4000040 (bad file header) -> COMRAContentException 133; other CKPSException
/// -> COMRAGvlException 6; CInstrumentInformationException -> COMRAContentException 304; any
/// other GVL exception -> COMRAGvlException 6. Everything else passes unchanged. Call it only
/// inside a catch handler.
[[noreturn]] void TranslateKloException();

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
