#pragma once
// The labelled header lines that open every Voxen parameter file: "##" label "=" two blanks and
// the text, each ended by a line feed.

#include <sstream>
#include <string>

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// The header texts every parameter file carries, and the stream that collects the lines.
class CJDXHeader {
public:
    CJDXHeader();
    virtual ~CJDXHeader();

    /// Writes the five lines TITLE, JCAMPDX, DATATYPE, ORIGIN and OWNER.
    virtual void WriteHeader();
    /// The lines written so far.
    std::string GetText() const { return m_stream.str(); }

    std::string m_title;
    std::string m_jcampVersion;
    std::string m_dataType;
    std::string m_origin;
    std::string m_owner;

protected:
    void WriteLine(const std::string& label, const std::string& text);

private:
    std::ostringstream m_stream;
};

/// The header of a TOF spectrum: the five lines, then the spectrometer, its type, the inlet and
/// the ionisation mode.
class CJDXHeaderTOF : public CJDXHeader {
public:
    CJDXHeaderTOF();

    void WriteHeader() override;

    std::string m_spectrometer;
    std::string m_spectrometerType;
    std::string m_inlet;
    std::string m_ionizationMode;
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
