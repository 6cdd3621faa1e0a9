/*
 * Serves the processed-side read interfaces of one spectrum folder by forwarding to two members.
 * Parameters, calibration, identity, polarity, type and intensities go to m_values, which works on
 * m_spectrum; axes, intensity range and peak list come from m_spectrum directly. Peak operations
 * go through LoadedPeakList and, except for the plain peak count, answer 2 or 0. Although the
 * methods are const, they can change m_spectrum, which loads the peak list and fills the intensity
 * statistics on demand.
 */
#include "backends/voxen/frontend/voxen_read_proc_spectrum.h"

#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrahelper/text_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

// Any nonzero value makes CVoxenReadSpectrum ignore the raw copies of the mass constants and look
// in PROCS before ACQUS when it places an error. Its IntensityFile compares with exactly 1 for ICR
// data, so the value is not a free choice among nonzero ones.
constexpr int kProcessed = 1;
constexpr uint8_t kByteCodeNone = 255;

int32_t Answer(bool delivered) { return delivered ? 2 : 0; }

/// A text of the peak list as UTF-8: a list written without an encoding declaration may hold the
/// acquisition computer's single-byte code page.
int32_t AnswerText(bool delivered, std::string& text) {
    // Without a delivery the string may still hold the caller's own text, which must not be
    // decoded.
    if (delivered) text = DecodeMakerText(text);
    return Answer(delivered);
}

}  // namespace

// m_spectrum reads the parameter files and builds the calibration right here, so a damaged folder
// throws and leaves no object. Members are initialised in declaration order: m_spectrum must stay
// declared before m_values, which takes a reference to it.
CVoxenReadProcSpectrum::CVoxenReadProcSpectrum(const std::string& folder, VoxenAnalysisType analysisType,
                                               CVoxenReadSpectrum::Definitions definitions)
    : m_spectrum(folder, analysisType, kProcessed, std::move(definitions)), m_values(m_spectrum) {}

int32_t CVoxenReadProcSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadProcSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<double>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadProcSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadProcSpectrum::GetParameterValues(
    std::vector<std::pair<int32_t, std::string>>& values) const {
    // Single texts have a method name of their own; the other overloads share ParameterValues and
    // are told apart by the element type of the vector.
    return Translated([&] { return m_values.TextParameterValues(values); });
}
int32_t CVoxenReadProcSpectrum::GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}
int32_t CVoxenReadProcSpectrum::GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const {
    return Translated([&] { return m_values.ParameterValues(values); });
}

int32_t CVoxenReadProcSpectrum::GetCalibrationTransformator(
    READ::CalibrationTransformatorPtr& transformator) const {
    return Translated([&] { return m_values.CalibrationTransformator(transformator); });
}

int32_t CVoxenReadProcSpectrum::GetDoubleList(std::vector<double>& values) const {
    return Translated([&] { return m_values.PrecursorMasses(values); });
}

int32_t CVoxenReadProcSpectrum::QueryCondition(CGuid& spectrumGuid) const {
    return Translated([&] { return m_values.SpectrumGuid(spectrumGuid); });
}

int32_t CVoxenReadProcSpectrum::GetPolarityCode(int32_t& polarity) const {
    return m_values.Polarity(polarity);
}

int32_t CVoxenReadProcSpectrum::GetSecondaryTypeCode(uint8_t& code) const {
    code = kByteCodeNone;
    return 0;
}

int32_t CVoxenReadProcSpectrum::GetSpectrumTypeCode(int32_t& code) const {
    return m_values.SpectrumTypeCode(code);
}

int32_t CVoxenReadProcSpectrum::QueryIndexedValue1(int32_t, int32_t) const { return 0; }
int32_t CVoxenReadProcSpectrum::QueryIndexedValue2(int32_t, int32_t) const { return 0; }
int32_t CVoxenReadProcSpectrum::QueryIndexedValue3(int32_t, int32_t) const { return 0; }

// Agrees with the intensity file, which m_spectrum measures as four bytes (one int32) per point.
DataElementType CVoxenReadProcSpectrum::GetDataType() const { return DataElementType::Int32; }

void CVoxenReadProcSpectrum::GetIntensities(std::vector<double>& intensities) const {
    m_values.Intensities(intensities);
}
void CVoxenReadProcSpectrum::GetIntensities(std::vector<float>& intensities) const {
    m_values.Intensities(intensities);
}
void CVoxenReadProcSpectrum::GetIntensities(std::vector<uint32_t>& intensities) const { intensities.clear(); }
void CVoxenReadProcSpectrum::GetIntensities(std::vector<int32_t>& intensities) const {
    m_values.Intensities(intensities);
}

// Masses are computed from the point indices by the calibration, after the intensity file has
// proved long enough. For a TOF spectrum of 1000 points the last index is 999 and 4000 bytes are
// needed; a file of 3996 bytes throws instead of giving a shorter axis.
void CVoxenReadProcSpectrum::GetMasses(std::vector<double>& masses) const {
    Translated([&] { m_spectrum.GetMZ(masses); });
}

// Yields 0, 1, 2 and so on, with the same file length check as GetMasses. A point count below 1
// gives an empty list here, where GetMasses throws.
void CVoxenReadProcSpectrum::GetIndices(std::vector<double>& indices) const {
    m_spectrum.GetIndices(indices);
}

// The first call reads the whole intensity file unless an earlier reading has already left its
// statistics in m_spectrum; later calls reuse them.
void CVoxenReadProcSpectrum::GetMassRange(double& low, double& high) const {
    m_spectrum.GetIntensityRange(low, high);
}

// The pointer does not own the list: m_spectrum keeps it, so it must not outlive this object.
// Whether there is a peak list file is settled at construction, and one that appears later is not
// noticed.
CXMLPeakList* CVoxenReadProcSpectrum::LoadedPeakList() const {
    return m_spectrum.LoadPeakList() ? m_spectrum.GetPeakList().get() : nullptr;
}

// Returns the count itself and no answer code, so 0 can mean a missing list as well as an empty
// one.
int32_t CVoxenReadProcSpectrum::GetNumberOfPeaks() const {
    CXMLPeakList* const list = LoadedPeakList();
    int32_t count = 0;
    if (list != nullptr) list->GetNumberOfPeaks(count);
    return count;
}

int32_t CVoxenReadProcSpectrum::GetCreator(std::string& text) const {
    CXMLPeakList* const list = LoadedPeakList();
    // The text is passed by reference, so AnswerText sees what GetCreator wrote whichever argument
    // is evaluated first.
    return AnswerText(list != nullptr && list->GetCreator(text), text);
}

int32_t CVoxenReadProcSpectrum::GetDateTime(std::string& text) const {
    CXMLPeakList* const list = LoadedPeakList();
    return AnswerText(list != nullptr && list->GetDateTime(text), text);
}

int32_t CVoxenReadProcSpectrum::GetNumberOfSummedSpectra(int32_t& count) const {
    CXMLPeakList* const list = LoadedPeakList();
    return Answer(list != nullptr && list->GetNumberOfSummedSpectra(count));
}

int32_t CVoxenReadProcSpectrum::GetSpectrumID(std::string& text) const {
    CXMLPeakList* const list = LoadedPeakList();
    return AnswerText(list != nullptr && list->GetSpectrumID(text), text);
}

int32_t CVoxenReadProcSpectrum::GetParentMass(double& mass) const {
    CXMLPeakList* const list = LoadedPeakList();
    // Without a list the output keeps the caller's value; only the answer tells the two cases
    // apart.
    return Answer(list != nullptr && list->GetParentMass(mass));
}

int32_t CVoxenReadProcSpectrum::GetParentCharge(int32_t& charge) const {
    CXMLPeakList* const list = LoadedPeakList();
    return Answer(list != nullptr && list->GetParentCharge(charge));
}

int32_t CVoxenReadProcSpectrum::GetFragmentAllFlag(bool& flag) const {
    CXMLPeakList* const list = LoadedPeakList();
    return Answer(list != nullptr && list->GetFragmentAllFlag(flag));
}

int32_t CVoxenReadProcSpectrum::GetFragmentNonFlag(bool& flag) const {
    CXMLPeakList* const list = LoadedPeakList();
    return Answer(list != nullptr && list->GetFragmentNonFlag(flag));
}

int32_t CVoxenReadProcSpectrum::GetAllPeaks(std::vector<std::map<std::string, double>>& peaks) const {
    CXMLPeakList* const list = LoadedPeakList();
    // Reading into a local vector keeps the caller's peaks intact when the list is missing,
    // refuses or throws.
    std::vector<CAttribMap<double>> read;
    if (list == nullptr || !list->GetAllPeaks(read)) return 0;
    peaks.clear();
    peaks.reserve(read.size());
    for (CAttribMap<double>& peak : read) peaks.push_back(std::move(peak.GetAttribs()));
    return 2;
}

std::shared_ptr<CVoxenReadProcSpectrum> CreateVoxenReadProcSpectrum(
    const std::string& folder, VoxenAnalysisType analysisType, CVoxenReadSpectrum::Definitions definitions) {
    // The constructor does the file reading, so it has to run inside Translated for its errors to
    // be converted.
    return Translated([&] {
        return std::make_shared<CVoxenReadProcSpectrum>(folder, analysisType, std::move(definitions));
    });
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
