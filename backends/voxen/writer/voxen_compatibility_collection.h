#pragma once
// CVoxenCompatibilityCollection: the four parameters by which older readers of a Voxen spectrum
// folder tell its kind ("SPType", "DataTyp", "FASTON", "DTATYPE"), derived from the spectrum-type
// code the writer records and stored as parameter-file texts.

#include <map>
#include <string>

namespace QORV {
namespace OMRA {
namespace VOXEN {

class CVoxenCompatibilityCollection {
public:
    /// `spectrumTypeCode`: 1 or 2 TOF MS, 4 FAST segments, 5 FAST pasted, 6 Vorm; `linear`: the
    /// spectrum has a linear calibration.
    CVoxenCompatibilityCollection(int spectrumTypeCode, bool linear);

    /// Empties `collection`, then fills it with the texts of the code:
    ///   code  "SPType" "DataTyp" "FASTON"  and "DTATYPE" "1" when linear, else "0"
    ///   1, 2  "0"      "0"       "NO"
    ///   4     "3"      "1"       "YES"
    ///   5     "1"      "1"       -
    ///   6     "2"      "2"       -
    /// Any other code (ICR 33, none 255, ...) has no such parameters:
    /// COMRABaseException VoxenSpectrumTypeNotWritable.
    void GetCollection(std::map<std::string, std::string>& collection) const;

    int GetSpectrumTypeCode() const noexcept { return m_spectrumTypeCode; }
    bool IsLinear() const noexcept { return m_linear; }

private:
    int m_spectrumTypeCode;
    bool m_linear;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
