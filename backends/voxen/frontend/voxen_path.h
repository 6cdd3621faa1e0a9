#pragma once
// Names of Voxen spectrum folders. A spectrum lies at
//   root/<sample>[_<suffix>]/<chip>_<spot>/<run>[/<MS/MS part>]/<spectrum folder>
// where the spectrum folder is named from segment number, buffer type and mode ("1SRef",
// "1Lin") or is "FAST", and the MS/MS part names the parent mass of fragment spectra
// ("1234.5000.FAST", "1234.5000_3.FAST", "1234.5000.Vorm_2.Vorm").
//
// A VoxenPath is filled by its setters in any order; only GetSpectrumPath changes its run and
// MS/MS counters, searching for the first path below a root that does not exist yet. Paths are
// written with '/'. Names that cannot be formed (a buffer type other than 0 and 1, an analysis
// type without folder names) raise COMRAContentException code 18 naming the operation.

#include <memory>
#include <string>

#include "backends/voxen/frontend/voxen_analysis_type.h"

namespace QORV {
namespace OMRA {

class IVoxenPath {
public:
    virtual ~IVoxenPath() = default;

    /// Sample name, suffix, chip and spot: stored trimmed (blanks, tabs, one line feed).
    virtual void SetSampleName(const std::string& text) = 0;
    virtual void SetSampleSuffix(const std::string& text) = 0;
    virtual void SetChipNumber(const std::string& text) = 0;
    virtual void SetSpotNumber(const std::string& text) = 0;
    virtual void SetSegmentNumber(int segment) = 0;
    /// 0: no buffer letter; 1: "S"; any other value raises the content error.
    virtual void SetBufferType(int bufferType) = 0;
    /// The analysis type of the spectrum-type code; codes 1 give "Lin", 2, 4, 5 and 6 "Ref",
    /// other codes keep the mode.
    virtual void SetAcquisitionMode(int spectrumType) = 0;
    /// The parent mass with four decimals (1234.5 gives "1234.5000").
    virtual void SetParentMass(double mass) = 0;
    virtual void SetFastSegment() = 0;
    /// The first spectrum path below `root` that does not exist yet.
    virtual std::string GetSpectrumPath(const std::string& root) = 0;
    /// The innermost folder's name: "FAST" for a FAST segment, else from segment, buffer and mode.
    virtual std::string GetSpectrumDirName() = 0;
    virtual int GetRunNumber() const = 0;
    virtual int GetMsmsCounter() const = 0;
};

namespace VOXEN {

class VoxenPath : public IVoxenPath {
public:
    VoxenPath() = default;

    void SetSampleName(const std::string& text) override;
    void SetSampleSuffix(const std::string& text) override;
    void SetChipNumber(const std::string& text) override;
    void SetSpotNumber(const std::string& text) override;
    void SetSegmentNumber(int segment) override { m_segmentNumber = segment; }
    void SetBufferType(int bufferType) override;
    void SetAcquisitionMode(int spectrumType) override;
    void SetParentMass(double mass) override;
    void SetFastSegment() override { m_fastSegment = true; }
    std::string GetSpectrumPath(const std::string& root) override;
    std::string GetSpectrumDirName() override;
    int GetRunNumber() const override { return m_runNumber; }
    int GetMsmsCounter() const override { return m_msmsCounter; }

    /// The folder name from segment, buffer and mode ("1SRef"); "FAST" for pasted FAST spectra.
    std::string GenerateSpectrumDir() const;
    /// The MS/MS part with its leading separator; empty for TOF spectra. `repeatVorm` appends
    /// ".Vorm" once more to a Vorm part.
    std::string GenerateMSMSPart(bool repeatVorm) const;
    /// Sample (and suffix), chip and spot, run: "S1/0_A1/1".
    std::string RunLevelText() const;

private:
    std::string m_sampleName = "SampleName";
    std::string m_sampleSuffix;
    std::string m_chipNumber = "ChipNumber";
    std::string m_spotNumber = "SpotNumber";
    std::string m_bufferType;
    std::string m_modePart = "Mode";
    std::string m_parentMass = "ParentMass";
    VoxenAnalysisType m_analysisType = kVoxenAnalysisUnknown;
    int m_runNumber = 1;
    int m_msmsCounter = 1;
    int m_segmentNumber = 1;
    bool m_fastSegment = false;
};

/// A new VoxenPath with its defaults, owned by the caller.
std::unique_ptr<IVoxenPath> CreateVoxenPath();

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
