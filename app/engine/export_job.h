#pragma once
// CExportJob: one conversion of one analysis into one output format. The constructor opens
// the analysis through the data-access core, reads the conversion options from the registry
// and opens Calibrator.ami beside the analysis; the main export fills the rest and hands the
// job to the writer of the chosen format. The job is the shared record of everything the
// writers need.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_context.h"
#include "app/engine/conversion_log.h"
#include "app/engine/output_format.h"
#include "calibrator-ami-reader/src/lib/calibrator_ami_reader.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace LMV {

/// One spectrum of the analysis: collected and filtered by the main export, then read by the
/// writers in list order.
struct SpectrumRecord {
    // The members are grouped by size, so that a record of an analysis of many spectra wastes no
    // padding: object members, then the numbers, then the flags.

    std::shared_ptr<const OMRA::READ::IMSSpectrum> spectrum;
    /// Outermost first; the last entry is the immediate precursor.
    std::vector<double> precursors;
    /// Where the analysis stores two copies of the precursor list that disagree: the copy
    /// `precursors` is not. Neither is confirmed, so the spectrum nests under a parent, and a
    /// spectrum under it, only where both copies lead to the same one. Empty where the copies
    /// agree, as they do but for damage.
    std::shared_ptr<const std::vector<double>> disputedPrecursors;

    // What the main export learnt from the spectrum itself in its one reading before the header,
    // holding the spectrum's views until every question was answered, so that no later step
    // builds the spectrum again to ask it (a Voxen spectrum is read from its files each time it
    // is built). Small facts only, never arrays. A record that was not asked keeps `dataAsked`
    // and `parameterAsked` false, and its spectrum is asked where the answer is needed. A failure
    // of asking is kept and raised again where the answer is used.

    /// The precursor m/z list and the time stamp of the spectrum's parameters, as the mzXML scan
    /// order compares them (the record's precursors may be the quick information's). Without
    /// parameters the list is empty and the time 0.
    std::vector<double> spectrumPrecursors;
    double retentionTime = 0.0;
    std::exception_ptr precursorFailure;
    std::exception_ptr retentionTimeFailure;
    std::exception_ptr dataFailure;
    /// For the source files of a Voxen mzML document: the folder the spectrum's parameters name
    /// (empty when they name none); the failures of asking for the parameters or the folder.
    std::string sourceFolder;
    std::exception_ptr parameterFailure;
    std::exception_ptr sourceFolderFailure;

    double conditionValue = 0.0;
    /// The 0-based position in the analysis's spectrum list, places the reader left out counted.
    int32_t number = 0;
    /// The index of the spectrum in the list the reader delivered (GetSpectra), which the
    /// reader's questions about one spectrum take; -1 for a place the reader left out.
    int32_t listed = -1;
    /// The enhanced MS/MS keys: the group, the spectrum's own key and its parent's.
    int32_t enhancedScalar = -1;
    std::pair<int32_t, int32_t> enhancedSecond{-1, -1};
    std::pair<int32_t, int32_t> enhancedFirst{-1, -1};
    int32_t dataFlags = 0;
    /// For the mzXML scan order, of a spectrum whose own view does not give its precursors (the
    /// reader left it out at its place, cannot read its parameters or withholds its precursors):
    /// the MS level the analysis still gives it whole (IAcquiredData::GetPrecursorCountAt); 0
    /// where it gives none.
    uint32_t givenMsLevel = 0;
    /// Of such a spectrum whose MS level the analysis does not give: the lowest level every copy of
    /// a precursor list the analysis holds that may be its own gives it
    /// (IAcquiredData::GetLeastPrecursorCountAt), at most 65535; 0 where nothing bounds it.
    uint16_t leastMsLevel = 0;

    /// For mzXML: the analysis lists the spectrum, but its data flags announce neither profile nor
    /// line data. No writer writes it, yet it keeps its place in its MS(n) history: it ends the
    /// history before it, begins its own and is its MS/MS spectra's parent.
    bool historyOnly = false;
    /// Whether the analysis's lists reach this spectrum: a quick information whose lists are
    /// shorter than the spectrum list leaves the rest without. Every exported record has a
    /// condition value and data flags; those without precursors follow all those with.
    bool hasConditionValue = false;
    bool hasPrecursors = false;
    bool hasDataFlags = false;
    /// The reader withholds the spectrum's precursor list, and so its MS level (asked for the
    /// formats that write one): mzML writes the spectrum without it; a format that cannot do
    /// without one leaves the spectrum out (`leftOutOfFormat`), told and counted.
    bool msLevelWithheld = false;
    bool leftOutOfFormat = false;
    /// The main export counts the spectrum among those not written: the reader left it out when
    /// its data were asked for, or it lacks the data its flags announce. No writer writes it, and
    /// a format that writes a file per spectrum writes none for it.
    bool countedNotWritten = false;
    /// The reader lists the spectrum but could not deliver it (it counts it lost), while the
    /// analysis's quick information still lists it: a record without a spectrum that keeps its
    /// place in its MS(n) history and is written by no writer.
    bool lostWhole = false;
    /// Whether the main export asked the spectrum for its data of the exported kind, and whether
    /// it has parameters and data of that kind (`dataFailure` where asking failed).
    bool dataAsked = false;
    bool hasExportedData = false;
    /// Whether the reader told its data of the exported kind lost to damage while it was asked:
    /// the spectrum is lost, and no writer sees it.
    bool dataLost = false;
    /// Whether the main export read the parameters for the mzXML scan order (`spectrumPrecursors`,
    /// `retentionTime`).
    bool parameterAsked = false;
    /// False when the spectrum has no parameters or they withhold its time: the scan order then
    /// keeps the spectrum where it was acquired among its siblings.
    bool retentionTimeKnown = false;
    /// Whether the main export asked for the source folder (`sourceFolder`), and whether the
    /// spectrum has parameters; the latter is also kept where they were asked for the mzXML scan
    /// order.
    bool sourceFolderAsked = false;
    bool hasParameter = false;
};

/// The job's data record: what the writers read.
struct ExportJobData {
    std::shared_ptr<const OMRA::READ::IAcquiredData> analysis;
    /// Always present after construction, open or not.
    std::shared_ptr<qorv::io::CalibratorAmiReader> calibratorReader;
    /// The last component of the analysis path.
    std::string analysisName;
    /// The absolute, lexically normal analysis path.
    std::string fullPath;
    /// SHA-1 of the analysis file, 40 lower-case hex digits (mzXML and mzML only).
    std::string inputSha1;
    std::string acquisitionDateTime;
    /// The client's output as the front end gave it (empty for the default name); the path the
    /// conversion writes is the context's OutputPath.
    std::string requestedOutput;
    std::string sampleName;
    std::string sampleComment;
    std::string instrumentModel;
    std::string analyzerType;
    std::string detectorAccession;
    std::string ionSourceType;
    std::string instrumentIdentifier;
    std::string instrumentType;
    std::string acquisitionSoftware;
    std::string acquisitionSoftwareVersion;
    /// The recalibration and contact texts are never filled; the writers print them empty.
    std::string recalibrationSoftware;
    std::string recalibrationSoftwareVersion;
    std::string recalibrationTime;
    std::string recalibrationGuid;
    std::string operatorFirstName;
    std::string operatorLastName;
    std::string affiliation;
    std::string email;
    /// DataFormatId of the analysis path: 1 Voxen, 16 KVF, 256 KLO, -1 unknown.
    int32_t dataFormatId = -1;
    int32_t collisionEnergyParameterId = -1;
    bool exportProfile = false;
    bool useRecalibratedSpectra = false;
    bool useRecalibratedPrecursor = false;
    bool useEnhancedMSMS = false;
    /// The spectra to export, in list order; for mzXML with them the spectra that take part in
    /// the MS(n) histories only (`SpectrumRecord::historyOnly`).
    std::vector<SpectrumRecord> records;
    /// True when the records' data flags are the analysis's own (its quick information delivered
    /// them); false when the main export stands in for them. The main export clears the exported
    /// kind's bit of a spectrum whose flags announce data it does not deliver.
    bool dataFlagsFromAnalysis = false;
};

class CExportJob;
struct UnreadValue;

/// Writes a job's output in place of its format's own writer (a test's stand-in).
using WriterOverride = std::function<void(ConversionContext& context, const CExportJob& job)>;

/// What a front end asks of the conversions of one call.
struct ConversionSettings {
    OutputFormat format = OutputFormat::MzXml;
    /// Peaks of intensity 0 stay in the mzXML and mzData peak data.
    bool keepZeroIntensities = false;
    /// Empty: the format's writer.
    WriterOverride writer;
    /// How the front end's user converts every analysis below a folder, in the user's words: the
    /// end of the reason of a single conversion given a folder that holds no analysis itself but
    /// has analyses below it ("2 analyses lie below it: <hint>"), and of the warning of one that
    /// converts a Voxen tree beside other analyses. `multipleHintForOne` where there is one.
    std::string multipleHint = "convert them with a multiple conversion";
    std::string multipleHintForOne = "convert it with a multiple conversion";
};

/// The data-access core found no analysis at the path it was given: it recognised no format
/// there, or one without an opener. The core's failure as it raised it (code, text, throw site),
/// so that the conversion log classifies it as before; the drivers say what was looked for and
/// where in their client's terms.
class CNoAnalysisException : public OMRA::COMRAFactoryException {
public:
    explicit CNoAnalysisException(const OMRA::COMRAFactoryException& failure)
        : OMRA::COMRAFactoryException(failure) {}
    [[noreturn]] void Raise() const override { throw *this; }
};

class CExportJob : public ExportJobData {
public:
    /// Opens the analysis at `analysisPath` for `settings.format` and makes the job's
    /// conversion context with `log` (without one a do-nothing log), the precision option of
    /// the registry and `run`, the run of conversions the job belongs to (null: none). Throws MZXMLException
    /// 1 when the data-access core delivers no analysis, CNoAnalysisException when the core found none
    /// to open, and lets its other exceptions through, as well as those of opening an existing
    /// Calibrator.ami.
    CExportJob(const std::string& analysisPath, const ConversionSettings& settings, ILogMessagePtr log,
               ConversionRun* run = nullptr);
    CExportJob(const CExportJob&) = delete;
    CExportJob& operator=(const CExportJob&) = delete;

    /// Profile (true) or line spectra (false).
    void SetSpectrumMode(bool profileSpectra) { profile = profileSpectra; }

    /// Runs the conversion: hashes the input (mzXML, mzML), reads the meta information, names
    /// the output, collects and filters the spectra, checks that the requested kind exists and
    /// calls the writer of the job's format. `outputPath` is the client's output (empty for
    /// the default name). Failures are exceptions; the output of a failed export is removed.
    void Export(const std::string& outputPath);

    /// After Export: the spectra the analysis lists for export that the writers could not write
    /// (skipped, lost to damage, without the data they announce), as the conversion's last warning
    /// counts them.
    std::size_t SpectraNotWritten() const noexcept;

    ConversionContext& GetContext() noexcept { return m_context; }
    const ConversionContext& GetContext() const noexcept { return m_context; }
    const ILogMessagePtr& GetLog() const noexcept { return m_context.GetLog(); }

    const OutputFormat format;
    bool profile = false;
    const bool keepZeroIntensities;

private:
    /// The steps of Export, in order.
    void RunExport(const std::string& outputPath);
    void HashInput();
    void ReadDescription(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo, const FormatTraits& traits);
    std::vector<SpectrumRecord> CollectSpectra(const OMRA::READ::IQuickInfo* quickInfo);
    /// For mzXML: a record for each spectrum lost whole behind those delivered that the quick
    /// information still lists with a precursor list, so that it keeps its place in its history.
    void AddSpectraLostWhole(std::vector<SpectrumRecord>& collected,
                             const OMRA::READ::IQuickInfo* quickInfo) const;
    void AddQuickInformation(std::vector<SpectrumRecord>& collected, const OMRA::READ::IQuickInfo* quickInfo);
    /// The other copy of each precursor list whose two stored copies disagree, into its record.
    static void AddDisputedPrecursorLists(std::vector<SpectrumRecord>& collected,
                                          const OMRA::READ::IQuickInfo& quickInfo);
    /// Reads every spectrum once, before the header: the precursor masses of each (when
    /// `readPrecursors`) and, for each spectrum that is exported, the facts of its record that the
    /// checks and the writers ask before writing.
    void ReadSpectra(std::vector<SpectrumRecord>& collected, bool readPrecursors);
    /// For mzXML: the MS level the analysis still gives each spectrum whose own view does not give
    /// its precursors (SpectrumRecord::givenMsLevel), or where it gives none, the lowest it may be
    /// (SpectrumRecord::leastMsLevel).
    void AskGivenLevels(std::vector<SpectrumRecord>& collected) const;
    /// The precursor masses as read (`masses`), or the outcome of the failure met reading them.
    std::vector<double> PrecursorMassesRead(std::vector<double> masses, const std::exception_ptr& failure);
    /// Keeps the spectra to export, in one pass, as the job's records; those whose data of the
    /// exported kind the reader told lost are counted, and keep their places for no writer. Returns,
    /// for mzXML, the spectra that take part in the MS(n) histories only, in list order.
    std::vector<SpectrumRecord> KeepExportedSpectra(std::vector<SpectrumRecord>& collected);
    /// Places the spectra that take part in the MS(n) histories only among the records, in list
    /// order, once the checks of the spectra to export are done.
    void PlaceHistoryOnlySpectra(std::vector<SpectrumRecord> historyOnly);
    /// Fails the conversion when nothing is left to write and spectra were lost to damage: the
    /// reason is the damage, not a hint to export the other kind.
    void FailWhenAllLost(std::size_t left);
    void CheckSpectraExportable(const OMRA::READ::IAcquiredDataMetaInfo& metaInfo);
    /// Clears the exported kind's flag of each spectrum whose flags announce data it does not
    /// deliver, with a warning that names it; names each spectrum the reader left out too.
    void LeaveOutSpectraWithoutData();
    /// For a format that requires every spectrum's MS level: leaves out each spectrum whose level
    /// the reader withholds, with a warning that names it; how many it left out.
    std::size_t LeaveOutSpectraWithoutLevel();
    /// One warning for each reason of the values in `unread`, naming them.
    void WarnUnreadValues(const std::vector<UnreadValue>& unread);
    /// Says, when the conversion wrote fewer spectra than the analysis lists for export, how many
    /// of how many it wrote: the last warning of the conversion. Where the reader cannot know how
    /// many spectra the analysis holds, it says how many it wrote and claims no total.
    void WarnSpectraWritten();
    /// Where the reader lost spectra whole and the analysis lists more spectra than `total`, those
    /// the conversion was to write: how many of them hold no data of the exported kind and how many
    /// their condition values leave out, as a text to follow the count; empty otherwise.
    std::string NotToBeWritten(std::size_t total) const;
    /// A warning: the conversion goes on. Written to the log as a message headed "WARNING: "
    /// and noted for the front end (NoteConversionWarning).
    void Warn(const std::string& text);

    ConversionContext m_context;
    /// Damage the reader goes on past while the job opens and converts the analysis (a checksum
    /// that does not match, an index entry skipped) becomes a warning of the job's.
    OMRA::CDamageReportSink m_damageReports;
    WriterOverride m_writer;
    /// The spectra the reader left out when it listed them.
    std::size_t m_skippedSpectra = 0;
    /// The spectra the reader delivered or left out when it listed them (not those it lost whole).
    std::size_t m_listedSpectra = 0;
    /// Of those, the ones whose condition value is above 0 (left out by design).
    std::size_t m_leftOutByCondition = 0;
    /// Of those, the ones the quick information's lists of condition values or data flags do not
    /// reach.
    std::size_t m_outsideTheLists = 0;
    /// The spectra delivered without the data their flags announce, which no writer writes.
    std::size_t m_leftOutSpectra = 0;
    /// The spectra (their position in the analysis) the reader said it leaves out when asked for
    /// their data, and why.
    std::vector<std::pair<int32_t, std::string>> m_leftOutByReader;
    /// The spectra the reader delivered whose data of the exported kind it told lost to damage.
    std::size_t m_dataLostSpectra = 0;
    /// The spectra the writers write (with data of the exported kind).
    std::size_t m_writtenSpectra = 0;
};

/// The registry key of the conversion options under HKEY_CURRENT_USER.
std::string GetOptionsKeyPath();

}  // namespace LMV
}  // namespace QORV
