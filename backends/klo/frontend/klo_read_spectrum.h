#pragma once
// One spectrum of a KLO analysis through the data-access read interfaces.
//
// CKloReadSpectrum is one position of the analysis's shared spectrum list and reads nothing when
// it is created. The first request for a part builds one CKloReadSpectrumImpl (through a
// LazyMember), which serves all three parts and reads the spectrum's two data blocks only when a
// part needs them: the line-data block (lines, parameter values, precursors, the calibration
// constant of the lines) and the profile-data block (intensities on a grid of point indices).
// m/z values come from an ion-trap transformator built from constants stored in those blocks.
//
// The parts are small objects inside the implementation, handed out as shared pointers that
// share its ownership: any part a caller holds keeps the loaded data; once every part is
// released the implementation goes, and the next request reads the blocks again.
//
// Loads are not locked: one spectrum's parts are used from one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/klo/frontend/klo_read_analysis.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "omra/src/omradef/read_interfaces.h"
#include "omra/src/omrahelper/lazy_member.h"

namespace QORV {
namespace OMRA {
namespace KLO {

using SpectrumList = std::vector<KloSpectrumSummary>;

/// Load states of the line and the profile data. kNeverStored: no block of the spectrum is named
/// in a file whose sessions, directories and checksum are intact, so none was ever written (not
/// one lost to damage).
enum KloLoadState : int32_t { kNotLoaded = 0, kNoBlock = 1, kLoaded = 2, kNeverStored = 3 };

class CKloReadSpectrumImpl {
public:
    using DoubleValues = DoubleValueList;
    using IntValues = IntValueList;

    /// COMRAContentException 136 "CKloReadSpectrumImpl::CKloReadSpectrumImpl" for an empty list.
    /// `transformator` is kept only when `transformatorGiven`.
    CKloReadSpectrumImpl(std::shared_ptr<Tarnex::CTarnex> container, std::shared_ptr<SpectrumList> spectra,
                         int32_t position, std::shared_ptr<ParameterKindMap> kinds,
                         OmraRead::CalibrationTransformatorPtr transformator, bool transformatorGiven);
    CKloReadSpectrumImpl(const CKloReadSpectrumImpl&) = delete;
    CKloReadSpectrumImpl& operator=(const CKloReadSpectrumImpl&) = delete;
    ~CKloReadSpectrumImpl();

    /// Set by whoever wraps the object in its shared pointer; the parts share that ownership.
    void SetSelfReference(const std::weak_ptr<const CKloReadSpectrumImpl>& self) { m_self = self; }

    /// The three parts, sharing the ownership of this object.
    std::shared_ptr<const OmraRead::IMSSpectrumParameter> Parameter() const;
    std::shared_ptr<const OmraRead::IMSSpectrumRawData> Profile() const;
    std::shared_ptr<const OmraRead::IMSSpectrumReducedData> Lines() const;

    /// Reads and decodes the profile-data (`profile`) or line-data block. No block sets the state
    /// to 1 (3 for line data that were never stored); a decoded block to 2. A failure leaves the
    /// state at 0 and stores no value (a line transformator built before the failure stays):
    /// damaged content is COMRAContentException 100 naming the spectrum and the block; a count
    /// above 0x1FFFFFFF or negative, or a zero-suppressed profile above 16 Mi points, is
    /// std::length_error; a profile constant of 0 is COMRAContentException 66; container failures
    /// leave through TranslateKloException.
    void LoadSpectrumData(bool profile) const;
    int32_t LineState() const noexcept { return m_lineState; }
    /// The spectrum's number as its summary gives it; a position the list no longer holds is
    /// COMRAInvalidIndexException 32.
    int32_t SpectrumNumber() const { return Entry().spectrumNumber; }
    int32_t ProfileState() const noexcept { return m_profileState; }

    // What the parameter part answers.
    int32_t GetParameterValues(DoubleValues& values) const;
    int32_t GetParameterValues(IntValues& values) const;
    int32_t GetCalibrationTransformator(OmraRead::CalibrationTransformatorPtr& transformator) const;
    int32_t GetDoubleList(std::vector<double>& masses) const;
    int32_t GetTimeStamp(double& seconds) const;
    int32_t GetPolarityCode(int32_t& code) const;
    int32_t GetSecondaryTypeCode(int32_t& code) const;

    // What the data parts answer.
    const std::vector<double>& ProfileMasses() const noexcept { return m_profileMasses; }
    const std::vector<double>& ProfileIntensities() const noexcept { return m_profileIntensities; }
    const std::vector<double>& LineMasses() const noexcept { return m_lineMasses; }
    const std::vector<double>& LineIntensities() const noexcept { return m_lineIntensities; }
    double FirstIndex() const noexcept { return m_firstIndex; }
    /// MassToDIndex of the summary's mass range; nothing written without a transformator.
    void GetPositionRange(double& first, double& last) const;

private:
    /// The parameter part: answers from the summary entry and the line data.
    class ParameterPart final : public OmraRead::IMSSpectrumParameter {
    public:
        explicit ParameterPart(const CKloReadSpectrumImpl& owner) : m_owner(owner) {}
        /// The list forms and the text form: 0, the output untouched.
        int32_t GetParameterValues(
            std::vector<std::pair<int32_t, std::vector<std::string>>>& values) const override;
        int32_t GetParameterValues(
            std::vector<std::pair<int32_t, std::vector<double>>>& values) const override;
        int32_t GetParameterValues(
            std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) const override;
        int32_t GetParameterValues(std::vector<std::pair<int32_t, std::string>>& values) const override;
        int32_t GetParameterValues(std::vector<std::pair<int32_t, double>>& values) const override;
        int32_t GetParameterValues(std::vector<std::pair<int32_t, int32_t>>& values) const override;
        int32_t GetCalibrationTransformator(
            OmraRead::CalibrationTransformatorPtr& transformator) const override;
        int32_t GetPrecursorMasses(std::vector<double>& masses) const override;
        int32_t GetTimeStamp(double& seconds) const override;
        /// 0: KLO spectra carry no conditions.
        int32_t QueryCondition(int32_t condition) const override;
        int32_t GetPolarity(int32_t& polarity) const override;
        int32_t GetScanMode(int32_t& scanMode) const override;
        /// 255, 0: not stored.
        int32_t GetAcquisitionMode(int32_t& acquisitionMode) const override;
        /// {255, 255, 255, -1}, 0: not stored.
        int32_t GetSpectrumKey(SpectrumTypeKey& key) const override;
        int32_t QueryIndexedValue1(int32_t first, int32_t second) const override;
        int32_t QueryIndexedValue2(int32_t first, int32_t second) const override;
        int32_t QueryIndexedValue3(int32_t first, int32_t second) const override;

    private:
        const CKloReadSpectrumImpl& m_owner;
    };

    /// The intensities and m/z values shared by both data parts.
    class DataColumns {
    public:
        DataColumns(const std::vector<double>& masses, const std::vector<double>& intensities)
            : m_masses(masses), m_intensities(intensities) {}
        void Intensities(std::vector<double>& out) const;
        /// Rounded to the nearest float.
        void Intensities(std::vector<float>& out) const;
        /// Truncated toward zero, saturating at the int32 range; NaN gives 0.
        void Intensities(std::vector<int32_t>& out) const;
        void Masses(std::vector<double>& out) const;
        /// Smallest and largest intensity; both 0.0 without points.
        void IntensityRange(double& low, double& high) const;

    private:
        const std::vector<double>& m_masses;
        const std::vector<double>& m_intensities;
    };

    /// The profile part; handed out only once the profile is loaded.
    class ProfilePart final : public OmraRead::IMSSpectrumRawData {
    public:
        explicit ProfilePart(const CKloReadSpectrumImpl& owner)
            : m_owner(owner), m_columns(owner.m_profileMasses, owner.m_profileIntensities) {}
        /// Int32.
        DataElementType GetDataType() const override;
        void GetIntensities(std::vector<double>& intensities) const override;
        void GetIntensities(std::vector<float>& intensities) const override;
        /// Emptied: not offered.
        void GetIntensities(std::vector<uint32_t>& intensities) const override;
        void GetIntensities(std::vector<int32_t>& intensities) const override;
        void GetMasses(std::vector<double>& masses) const override;
        /// The point indices: the first index, then one more per point.
        void GetIndices(std::vector<double>& indices) const override;
        /// The intensity range (smallest, largest).
        void GetMassRange(double& low, double& high) const override;
        /// 0, nothing written.
        int32_t GetRawCount(uint32_t& count) const override;

    private:
        const CKloReadSpectrumImpl& m_owner;
        DataColumns m_columns;
    };

    /// The line part; handed out only once the lines are loaded.
    class LinePart final : public OmraRead::IMSSpectrumReducedData {
    public:
        explicit LinePart(const CKloReadSpectrumImpl& owner)
            : m_owner(owner), m_columns(owner.m_lineMasses, owner.m_lineIntensities) {}
        /// Int32.
        DataElementType GetDataType() const override;
        void GetIntensities(std::vector<double>& intensities) const override;
        void GetIntensities(std::vector<float>& intensities) const override;
        /// Emptied: not offered.
        void GetIntensities(std::vector<uint32_t>& intensities) const override;
        void GetIntensities(std::vector<int32_t>& intensities) const override;
        /// The stored raw positions through the transformator.
        void GetMasses(std::vector<double>& masses) const override;
        /// Emptied: lines carry no indices.
        void GetIndices(std::vector<double>& indices) const override;
        /// The intensity range (smallest, largest).
        void GetMassRange(double& low, double& high) const override;
        /// 255, 0.
        int32_t GetLineCode(int32_t& code) const override;
        /// The peak columns: emptied, 0.
        int32_t GetPeakWidths(std::vector<double>& values) const override;
        int32_t GetPeakValues3(std::vector<double>& values) const override;
        int32_t GetPeakValues4(std::vector<double>& values) const override;
        int32_t GetPeakValues5(std::vector<double>& values) const override;
        /// The fractional indices of the summary's mass range (nothing written without a
        /// transformator); 0.
        int32_t GetPositionRange(double& first, double& last) const override;

    private:
        const CKloReadSpectrumImpl& m_owner;
        DataColumns m_columns;
    };

    /// The summary entry of this spectrum; a position the list no longer holds is
    /// COMRAInvalidIndexException 32.
    const KloSpectrumSummary& Entry() const;
    /// "line-data block of spectrum 12": names the block in failures.
    std::string BlockName(bool profile) const;
    /// Decodes the lines; returns an empty text when the payload's layout accounts for its size,
    /// else what contradicts it ("2 lines behind the item area end at 0x58 in 0x68 bytes").
    std::string DecodeLines(const GVL::GENERIC::CBinary& payload) const;
    /// For a profile read from a block that fails its checksum: why the m/z its head gives the
    /// points cannot be (0 or below, not finite), or why one point contradicts every other
    /// (OutlyingPoint); empty where nothing does. The summary's mass range is no check: an intact
    /// block may hold points outside it.
    std::string ProfileContradiction() const;
    /// For a profile read from a block that fails its checksum: the one point whose intensity is
    /// more than a million times that of every other, as a contradiction; empty where none is.
    std::string OutlyingPoint() const;
    /// For lines read from a block (at `blockStart`) that fails its checksum: the lines whose m/z
    /// no m/z can be (0 or below, not finite), whose intensity is not finite, or whose intensity
    /// is more than a million times that of every other line are withheld, told.
    void WithholdImpossibleLines(uint64_t blockStart) const;
    /// Decodes the profile; what of its head does not fit the payload exactly (a length word
    /// other than its size, point words that do not fill it), empty where it fits.
    std::string DecodeProfile(const GVL::GENERIC::CBinary& payload) const;
    /// Loads the line data when needed and splits its parameter values into both value members.
    void LoadParameterValues() const;
    /// Tells that `what` ("parameter values", "precursor m/z") of the line block, which fails its
    /// checksum, does not fit it (`e`), and that the spectrum's `what` are not written.
    void TellLineItemWithheld(const char* what, const std::exception& e) const;

    std::weak_ptr<const CKloReadSpectrumImpl> m_self;
    std::shared_ptr<SpectrumList> m_spectra;
    int32_t m_position;
    std::shared_ptr<Tarnex::CTarnex> m_container;
    mutable int32_t m_lineState = kNotLoaded;
    mutable int32_t m_profileState = kNotLoaded;
    mutable std::vector<double> m_profileMasses;
    mutable std::vector<double> m_profileIntensities;
    mutable std::vector<double> m_lineMasses;
    mutable std::vector<double> m_lineIntensities;
    mutable GVL::GENERIC::CBinary m_linePayload;
    /// Whether the line block held its checksum: a values item that does not fit a block that
    /// failed it is the block's damage, not the analysis's.
    mutable bool m_lineChecksumOk = true;
    /// Where the line block starts in the file, for the words about its damage.
    mutable uint64_t m_lineBlockStart = 0;
    /// The precursor item of a line block that fails its checksum does not fit it (told once).
    mutable bool m_precursorsWithheld = false;
    /// The parameter values were split from the line data (or withheld, and told so) once.
    mutable bool m_valuesLoaded = false;
    /// The values item of a line block that fails its checksum does not fit it: no value is given.
    mutable bool m_valuesWithheld = false;
    mutable int32_t m_polarityCode = 255;
    mutable int32_t m_secondaryTypeCode = 255;
    mutable DoubleValues m_doubleValues;
    mutable IntValues m_intValues;
    std::shared_ptr<ParameterKindMap> m_kinds;
    mutable OmraRead::CalibrationTransformatorPtr m_transformator;
    bool m_transformatorGiven;
    mutable double m_firstIndex = 0.0;

    ParameterPart m_parameterPart{*this};
    ProfilePart m_profilePart{*this};
    LinePart m_linePart{*this};
};

class CKloReadSpectrum : public OmraRead::IMSSpectrum {
public:
    /// Reads nothing. The analysis reader passes no transformator and false.
    CKloReadSpectrum(std::shared_ptr<Tarnex::CTarnex> container, std::shared_ptr<SpectrumList> spectra,
                     int32_t position, std::shared_ptr<ParameterKindMap> kinds,
                     OmraRead::CalibrationTransformatorPtr transformator = {},
                     bool transformatorGiven = false);
    CKloReadSpectrum(const CKloReadSpectrum&) = delete;
    CKloReadSpectrum& operator=(const CKloReadSpectrum&) = delete;
    ~CKloReadSpectrum() override;

    /// 1, nothing written: KLO spectra carry no index of their own.
    int32_t GetIndex(int32_t& index) const override;
    /// Never empty when it returns.
    std::shared_ptr<const OmraRead::IMSSpectrumParameter> GetParameter() const override;
    /// Loads the profile data on first need; empty when the spectrum has no profile block.
    std::shared_ptr<const OmraRead::IMSSpectrumRawData> GetRawData() const override;
    /// Loads the line data on first need; empty when the spectrum has no line block.
    std::shared_ptr<const OmraRead::IMSSpectrumReducedData> GetReducedData() const override;

private:
    std::shared_ptr<const CKloReadSpectrumImpl> CreateImpl() const;

    std::shared_ptr<SpectrumList> m_spectra;
    int32_t m_position;
    OmraRead::CalibrationTransformatorPtr m_givenTransformator;
    bool m_transformatorGiven;
    std::shared_ptr<Tarnex::CTarnex> m_container;
    LazyMember<CKloReadSpectrumImpl> m_impl;
    std::shared_ptr<ParameterKindMap> m_kinds;
};

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
