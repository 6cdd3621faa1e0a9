#include "app/writers/mzxml_writer.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/output_file.h"
#include "app/engine/output_utilities.h"
#include "app/engine/peak_encoding.h"
#include "app/engine/scan_info.h"
#include "app/engine/scan_values.h"
#include "app/engine/written_spectra.h"
#include "app/engine/xml_stream_writer.h"
#include "app/writers/mzxml_scan_list.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

using OMRA::READ::kDelivered;

const char kNamespace[] = "http://sashimi.sourceforge.net/schema_revision/mzXML_2.1";
const char kSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kIndexedSchemaFile[] = "/mzXML_idx_2.1.xsd";
const char kManufacturer[] = "Keltra Quorvinis";
const char kConverterName[] = "Lumivane";
const std::size_t kIndexBlockBytes = 64 * 1024;

/// Where the start tag of a scan begins in the file.
struct ScanOffset {
    int32_t scanNumber = 0;
    int64_t offset = 0;
};

/// Collision energies from this value on are no 64-bit integer when truncated.
constexpr double kCollisionEnergyLimit = 9223372036854775808.0;  // 2^63

/// One document: the scan list, the state of the nesting and the scan offsets.
class MzXmlDocument {
public:
    MzXmlDocument(ConversionContext& context, const ExportJobData& job, bool keepZeroIntensities)
        : m_context(context),
          m_job(job),
          m_keepZeroIntensities(keepZeroIntensities),
          m_xml(context.Output()) {}

    void Write() {
        m_xml.StartElement("mzXML");
        m_xml.Attribute("xmlns", kNamespace);
        m_xml.Attribute("xmlns:xsi", kSchemaInstance);
        m_xml.Attribute("xsi:schemaLocation",
                        std::string(kNamespace) + " " + kNamespace + kIndexedSchemaFile);
        m_xml.EndStartTag();

        m_writtenSpectra = FindWrittenSpectra(m_job);
        m_scans = BuildMzXmlScanList(m_context, m_job, m_writtenSpectra, m_spectrumCount);
        // scanCount declares the scans the document holds; scan numbers stay list positions.
        for (const MzXmlScanEntry& entry : m_scans) {
            if (IsWritten(entry)) ++m_writtenCount;
        }
        WriteRunHeader();
        m_context.Log("Converting " + qorv::sys::formatInteger(m_spectrumCount) + " spectra to mzXML...",
                      kLogMessage);
        WriteScans();
        m_xml.EndElement();  // msRun

        WriteIndex();
        WriteSha1();
        m_xml.EndElement();  // mzXML
        m_xml.Flush();
    }

private:
    /// Every written scan in list order, each nested in its parent's scan where that one is open.
    void WriteScans() {
        m_offsets.reserve(m_scans.size());
        FindLastChildren();
        std::size_t position = 0;
        std::size_t listPosition = 0;
        // A scan without parameter or data contradicts the spectrum's flags; the progress line
        // comes once both are there.
        SpectrumReadHooks hooks;
        hooks.afterData = [this, &position, &listPosition](ScanInfo& info) {
            if (!info.parameter || !info.data) RaiseMissingSpectrumData(m_context, m_job, listPosition);
            LogSpectrumProgress(m_context.GetLog(), qorv::sys::clampToInt32(position + 1), m_spectrumCount);
        };
        for (; position < m_scans.size(); ++position) {
            ReleaseParentLines(position);
            const MzXmlScanEntry& entry = m_scans[position];
            if (!IsWritten(entry)) continue;
            listPosition = static_cast<std::size_t>(entry.spectrumIndex);
            hooks.keepParentLines = m_lastChildren[position] > position;
            FillScanInfo(m_job, listPosition, m_info, hooks);
            OpenScanIn(entry.parent, m_info.msLevel);
            WriteScan(position, m_info);
            m_open.push_back({position, m_info.msLevel});
            if (m_info.parentLines) m_parentLines[position] = std::move(*m_info.parentLines);
        }
        // After the last entry every scan still open closes.
        CloseScansAbove(0);
    }

    /// A spectrum passed over (its MS level is not known) is not written either.
    bool IsWritten(const MzXmlScanEntry& entry) const {
        const auto index = static_cast<std::size_t>(entry.spectrumIndex);
        return entry.spectrum && !entry.passedOver && entry.spectrumIndex >= 0 &&
               index < m_writtenSpectra.size() && m_writtenSpectra[index];
    }

    /// Whether the entry's spectrum lost its data to damage or lacks the data its flags announce:
    /// it has no lines a precursor's intensity could be read from.
    bool DataMissing(const MzXmlScanEntry& entry) const {
        const auto index = static_cast<std::size_t>(entry.spectrumIndex);
        if (entry.spectrumIndex < 0 || index >= m_job.records.size()) return true;
        const SpectrumRecord& record = m_job.records[index];
        return record.dataLost || record.countedNotWritten;
    }

    /// For each entry, the last written entry whose precursor's intensity it gives; 0 when none.
    void FindLastChildren() {
        m_lastChildren.assign(m_scans.size(), 0);
        for (std::size_t position = 0; position < m_scans.size(); ++position) {
            const std::size_t parent = m_scans[position].intensityParent;
            if (parent < position && IsWritten(m_scans[position])) m_lastChildren[parent] = position;
        }
    }

    /// Lets go of the line data of the entries that no entry from `position` on names as parent.
    void ReleaseParentLines(std::size_t position) {
        for (auto kept = m_parentLines.begin(); kept != m_parentLines.end();) {
            kept = m_lastChildren[kept->first] < position ? m_parentLines.erase(kept) : std::next(kept);
        }
    }

    /// Before the scan of an entry whose parent entry is `parent`: a scan nests only inside its
    /// own parent's scan, and only while that scan is open and of a lower MS level; every scan
    /// opened after the parent's closes. Otherwise every open scan closes and the scan stands at
    /// the top level.
    void OpenScanIn(std::size_t parent, uint16_t msLevel) {
        std::size_t keep = 0;
        for (std::size_t k = m_open.size(); k > 0; --k) {
            if (m_open[k - 1].position != parent) continue;
            if (m_open[k - 1].msLevel < msLevel) keep = k;
            break;
        }
        CloseScansAbove(keep);
    }

    /// Writes the end tags of the open scans from the innermost down to the `keep` outermost.
    void CloseScansAbove(std::size_t keep) {
        while (m_open.size() > keep) {
            m_xml.EndElement();
            m_open.pop_back();
        }
    }

    void WriteRunHeader() {
        m_xml.StartElement("msRun");
        m_xml.Attribute("scanCount", m_writtenCount);
        m_xml.EndStartTag();

        m_xml.StartElement("parentFile");
        m_xml.Attribute("fileName", "file://" + PathToFileUri(m_job.fullPath));
        m_xml.Attribute("fileType", "RAWData");
        m_xml.Attribute("fileSha1", m_job.inputSha1);
        m_xml.EndElement();

        m_xml.StartElement("msInstrument");
        WriteOntologyElement("msManufacturer", kManufacturer);
        WriteOntologyElement("msModel", m_job.instrumentModel);
        WriteOntologyElement("msIonisation", m_job.ionSourceType);
        WriteOntologyElement("msMassAnalyzer", m_job.analyzerType);
        WriteOntologyElement("msDetector", m_job.detectorAccession);
        m_xml.StartElement("software");
        m_xml.Attribute("type", "acquisition");
        m_xml.Attribute("name", m_job.acquisitionSoftware);
        m_xml.Attribute("version", m_job.acquisitionSoftwareVersion);
        m_xml.EndElement();
        m_xml.StartElement("operator");
        m_xml.Attribute("first", m_job.operatorFirstName);
        m_xml.Attribute("last", m_job.operatorLastName);
        m_xml.EndElement();
        m_xml.EndElement();  // msInstrument

        m_xml.StartElement("dataProcessing");
        m_xml.Attribute("centroided", m_job.exportProfile ? "0" : "1");
        WriteSoftwareElement("conversion");
        m_xml.EndElement();

        if (m_job.useRecalibratedSpectra) {
            m_xml.StartElement("dataProcessing");
            WriteSoftwareElement("processing");
            // The schema allows no nameValue in dataProcessing: the time is a processing
            // operation of its own.
            if (!m_job.recalibrationTime.empty()) {
                m_xml.StartElement("processingOperation");
                m_xml.Attribute("name", "recalibrationTime");
                m_xml.Attribute("value", m_job.recalibrationTime);
                m_xml.EndElement();
            }
            m_xml.EndElement();
        }
    }

    void WriteOntologyElement(const char* name, const std::string& value) {
        m_xml.StartElement(name);
        m_xml.Attribute("category", name);
        m_xml.Attribute("value", value);
        m_xml.EndElement();
    }

    void WriteSoftwareElement(const char* type) {
        m_xml.StartElement("software");
        m_xml.Attribute("type", type);
        m_xml.Attribute("name", kConverterName);
        m_xml.Attribute("version", kMzXmlConverterVersion);
        m_xml.EndElement();
    }

    /// The scan of the entry at `position`, which the spectrum reader has read into `info`.
    void WriteScan(std::size_t position, ScanInfo& info) {
        const int32_t scanNumber = qorv::sys::clampToInt32(position + 1);
        CheckArrayLengths(m_context, info);
        m_notes.Start(scanNumber);
        const PeakValueCheck peaks = CheckPeakValues(info, m_notes, true, !m_context.Precision64());
        info.peakCount =
            EncodePeakPairText(m_context, info.masses, info.intensities, m_keepZeroIntensities, m_pairs);
        info.spectrumNumber = scanNumber;
        info.listPosition = qorv::sys::clampToInt32(position);

        m_offsets.push_back({scanNumber, static_cast<int64_t>(m_xml.Tell())});
        WriteScanStart(info, peaks);

        if (!info.precursorMasses.empty()) WritePrecursor(position, info, info.precursorMasses.back());

        m_xml.StartElement("peaks");
        m_xml.Attribute("precision", m_context.Precision64() ? "64" : "32");
        m_xml.Attribute("byteOrder", "network");
        m_xml.Attribute("pairOrder", "m/z-int");
        m_xml.EndStartTagInline();
        m_xml.RawText(m_pairs);
        m_xml.EndElement();

        m_notes.Tell(m_context, m_job);
    }

    /// The scan's start tag line; the scan stays open for its precursor, peaks and children.
    void WriteScanStart(const ScanInfo& info, const PeakValueCheck& peaks) {
        m_xml.StartElement("scan");
        m_xml.Attribute("num", info.spectrumNumber);
        m_xml.Attribute("centroided", m_job.exportProfile ? "0" : "1");
        if (RetentionTimeWritten(info, m_notes, true))
            m_xml.Attribute("retentionTime", FormatDuration(info.retentionTime));
        if (info.polarity == 0) m_xml.Attribute("polarity", "+");
        if (info.polarity == 1) m_xml.Attribute("polarity", "-");
        m_xml.Attribute("msLevel", info.msLevel);
        if (CollisionEnergyWritten(info.collisionEnergy, m_notes)) {
            // Truncated toward zero, as stored: a larger value is not made into another one.
            if (info.collisionEnergy < kCollisionEnergyLimit) {
                m_xml.Attribute("collisionEnergy", static_cast<int64_t>(info.collisionEnergy));
            } else {
                m_notes.Fact("its collision energy " +
                             qorv::sys::formatFixed(std::trunc(info.collisionEnergy), 0) +
                             " is beyond a 64-bit integer");
                m_notes.LeftOut("the collision energy");
            }
        }
        m_xml.Attribute("peaksCount", info.peakCount);
        if (!info.masses.empty() && !info.intensities.empty()) {
            m_xml.Attribute("lowMz", FormatFixed(info.masses.front()));
            m_xml.Attribute("highMz", FormatFixed(info.masses.back()));
            if (peaks.basePeakWritten) {
                std::string baseMass;
                std::string baseIntensity;
                FindBasePeak(baseMass, baseIntensity, info.masses, info.intensities);
                m_xml.Attribute("basePeakMz", baseMass);
                m_xml.Attribute("basePeakIntensity", baseIntensity);
            }
            if (peaks.totalWritten) m_xml.Attribute("totIonCurrent", FormatFixed(peaks.total));
        }
        m_xml.EndStartTag();
    }

    /// The precursor line: its m/z (recalibrated when both recalibration options are on and
    /// Calibrator.ami supplied the spectrum's calibrator, which the reader asked it for) and its
    /// intensity in the parent scan's line data ("-1.0" without a parent).
    void WritePrecursor(std::size_t position, const ScanInfo& info, double precursorMass) {
        // The parent's line data as its record kept it; a parent that was not written is read here.
        const ParentLines* parentLines = nullptr;
        ParentLines read;
        const std::size_t parent = m_scans[position].intensityParent;
        if (parent != kNoParentEntry) {
            const auto kept = m_parentLines.find(parent);
            if (kept != m_parentLines.end()) {
                parentLines = &kept->second;
            } else if (m_scans[parent].spectrum && !DataMissing(m_scans[parent])) {
                ReadParentLines(*m_scans[parent].spectrum, read);
                parentLines = &read;
            }
            if (parentLines) CheckParentLineData(*parentLines);
        }

        // Without a stored calibration the m/z has no index to be carried through.
        if (m_job.useRecalibratedSpectra && m_job.useRecalibratedPrecursor && info.recalibrated &&
            info.storedTransformator && info.transformator) {
            precursorMass =
                info.transformator->DIndexToMass(info.storedTransformator->MassToDIndex(precursorMass));
        }

        // The element's content is the m/z: without one it is not written.
        if (!PrecursorMassWritten(precursorMass, m_notes, "the precursor")) return;
        std::string intensity = "-1.0";
        if (parentLines) FormatNearestParentValue(intensity, precursorMass, *parentLines);
        // The attribute is required: an intensity that is no number is written as that of a
        // precursor without parent data.
        if (!PrecursorIntensityFinite(intensity, precursorMass, m_notes)) {
            intensity = "-1.0";
            m_notes.Remark(
                "the precursor intensity is written as -1.0, as for a precursor without parent data");
        }
        m_xml.StartElement("precursorMz");
        m_xml.Attribute("precursorIntensity", intensity);
        m_xml.Text(FormatFixed(precursorMass));
        m_xml.EndElement();
    }

    void WriteIndex() {
        m_context.Log("Writing mzXML index...", kLogMessage);
        const uint64_t indexOffset = m_xml.Tell();
        m_xml.StartElement("index");
        m_xml.Attribute("name", "scan");
        m_xml.EndStartTag();
        // The offset lines are put together in blocks and go to the buffer as they are.
        std::string block;
        for (const ScanOffset& entry : m_offsets) {
            block += "<offset id=\"";
            qorv::sys::appendInteger(block, entry.scanNumber);
            block += "\">";
            qorv::sys::appendInteger(block, entry.offset);
            block += "</offset>\r\n";
            if (block.size() >= kIndexBlockBytes) {
                m_xml.RawText(block);
                block.clear();
            }
        }
        m_xml.RawText(block);
        m_xml.EndElement();  // index
        m_xml.Element("indexOffset", qorv::sys::formatInteger(indexOffset));
    }

    /// The digest covers every byte of the file up to and including the <sha1> tag.
    void WriteSha1() {
        m_context.Log("Writing mzXML file sha1...", kLogMessage);
        m_xml.StartElement("sha1");
        m_xml.EndStartTagInline();
        m_xml.RawText(m_xml.Sha1SoFar());
        m_xml.EndElement();
    }

    ConversionContext& m_context;
    const ExportJobData& m_job;
    const bool m_keepZeroIntensities;
    CXmlStreamWriter m_xml;
    MzXmlScanList m_scans;
    std::vector<ScanOffset> m_offsets;
    int32_t m_spectrumCount = 0;
    /// Per position of the job's spectra: whether its scan is written.
    std::vector<bool> m_writtenSpectra;
    int32_t m_writtenCount = 0;
    /// The scans whose start tag is written and whose end tag is not, outermost first: the
    /// position of each one's entry and its MS level.
    struct OpenScan {
        std::size_t position = 0;
        uint16_t msLevel = 0;
    };
    std::vector<OpenScan> m_open;
    /// Per entry, the last written entry whose parent it is (0: none); the line data of the
    /// written entries that an entry still to come names as parent, by entry.
    std::vector<std::size_t> m_lastChildren;
    std::map<std::size_t, ParentLines> m_parentLines;
    /// The peak text and the record of the scan being written, kept for their capacity.
    std::string m_pairs;
    ScanInfo m_info;
    /// The values of the scan being written that it leaves out.
    CScanValueNotes m_notes;
};

}  // namespace

void WriteMzXml(ConversionContext& context, const ExportJobData& job, bool keepZeroIntensities) {
    MzXmlDocument(context, job, keepZeroIntensities).Write();
}

void WriteMzXml(ConversionContext& context, const CExportJob& job) {
    WriteMzXml(context, job, job.keepZeroIntensities);
}

}  // namespace LMV
}  // namespace QORV
