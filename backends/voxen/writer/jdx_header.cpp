// The header lines of the Voxen parameter files.
#include "backends/voxen/writer/jdx_header.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

CJDXHeader::CJDXHeader()
    : m_title("VOXEN Parameter file"),
      m_jcampVersion("5.0"),
      m_dataType("CONTINUOUS MASS SPECTRUM"),
      m_origin("VOXEN, Keltra-Quorvinis (USA) and Keltra-Quorvine (GER)"),
      m_owner("TOF User") {}

CJDXHeader::~CJDXHeader() = default;

// Appends to m_stream, which GetText reads back; the default title gives "##TITLE=  VOXEN
// Parameter file".
void CJDXHeader::WriteLine(const std::string& label, const std::string& text) {
    m_stream << "##" << label << "=  " << text << '\n';
}

// The texts are read at the time of the call, so changed members must be set before it. The stream
// is not cleared: a second call appends the lines again.
void CJDXHeader::WriteHeader() {
    WriteLine("TITLE", m_title);
    WriteLine("JCAMPDX", m_jcampVersion);
    WriteLine("DATATYPE", m_dataType);
    WriteLine("ORIGIN", m_origin);
    WriteLine("OWNER", m_owner);
}

CJDXHeaderTOF::CJDXHeaderTOF()
    : m_spectrometer("Keltra Pilx Series"),
      m_spectrometerType("TOF"),
      m_inlet("DIRECT"),
      m_ionizationMode("LD+") {}

// The common lines must open the header, hence the base call comes first. The leading dot belongs
// to the label, as in "##.INLET=  DIRECT".
void CJDXHeaderTOF::WriteHeader() {
    CJDXHeader::WriteHeader();
    WriteLine("SPECTROMETER/DATASYSTEM", m_spectrometer);
    WriteLine(".SPECTROMETER TYPE", m_spectrometerType);
    WriteLine(".INLET", m_inlet);
    WriteLine(".IONIZATION MODE", m_ionizationMode);
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
