#pragma once
// CXMLFASTCalib: the constants of a FAST calibration, read from their XML text. The Voxen back
// end hands it the text it finds for a spectrum and uses the constants only when all four parts
// were read and the parent mass is the spectrum's.
//
//   <FASTCalib>
//     <URefFull>number</URefFull>
//     <FASTCalibrationParentMass>number</FASTCalibrationParentMass>
//     <FASTCalibrationConstants>
//       <SPCCalibrationConstants>
//         <SPCCalibrationConstant0>number</SPCCalibrationConstant0>   ... up to 4, in this order
//       </SPCCalibrationConstants>
//       <OCPCalibrationConstants>
//         <OCPCalibrationConstant0>number</OCPCalibrationConstant0>   ... up to 4, in this order
//       </OCPCalibrationConstants>
//     </FASTCalibrationConstants>
//   </FASTCalib>
//
// Other elements and attributes are ignored. A number is the element's whole text, less one
// line feed at either end and then blanks and tabs at both ends, read in the C locale; anything
// else in the text (a unit, a carriage return) makes it unreadable. The class only reads; no
// error leaves it as an exception.

#include <string>
#include <vector>

namespace QORV {
namespace OMRA {

/// The element names of the document.
namespace FASTCALIBXML {
inline constexpr char kFASTCalib[] = "FASTCalib";
inline constexpr char kURefFull[] = "URefFull";
inline constexpr char kParentMass[] = "FASTCalibrationParentMass";
inline constexpr char kConstants[] = "FASTCalibrationConstants";
inline constexpr char kSPCConstants[] = "SPCCalibrationConstants";
inline constexpr char kOCPConstants[] = "OCPCalibrationConstants";
}  // namespace FASTCALIBXML

class CXMLFASTCalib {
public:
    /// Nothing read: URefFull and parent mass -1.0, both lists empty.
    CXMLFASTCalib();
    virtual ~CXMLFASTCalib();

    /// Reads the four parts (URefFull, parent mass, SPC list, OCP list) from `xml`, each from the
    /// document start, all four even when one fails. True only when the text is a well-formed
    /// document and every part was read. A part that fails keeps the value it had (a list keeps
    /// the values read before the failure).
    bool Parse(const std::string& xml);

    /// False, leaving `value` as it is, when the value was not read (it is negative).
    bool GetURefFull(double& value) const;
    bool GetParentMass(double& value) const;
    /// False, leaving `values` as it is, unless all five constants were read; else `values`
    /// becomes the five constants in element order.
    bool GetSPCCalibrationConstants(std::vector<double>& values) const;
    bool GetOCPCalibrationConstants(std::vector<double>& values) const;

private:
    double m_URefFull;
    double m_parentMass;
    std::vector<double> m_SPCConstants;
    std::vector<double> m_OCPConstants;
    std::vector<std::string> m_SPCConstantNames;
    std::vector<std::string> m_OCPConstantNames;
};

}  // namespace OMRA
}  // namespace QORV
