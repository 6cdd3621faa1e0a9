// CAnalysisReadImpl: the data records of a spectrum. Its line record (without the peaks its
// calibration gives no m/z), its profile record and its extension, each
// with its calibration and checked against its condition's spectrum number; and the bookkeeping
// of what is lost: spectra lost with their conditions, part records left out, counted so.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "backends/kvf/container/kvf_analysis_read.h"
#include "backends/kvf/container/kvf_analysis_read_helpers.h"
#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_extension_data.h"
#include "backends/kvf/container/kvf_line_spectrum.h"
#include "backends/kvf/container/kvf_quick_info_collection.h"
#include "backends/kvf/container/kvf_scan_spectrum.h"
#include "backends/kvf/container/kvf_spectrum_condition.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"

namespace QORV {
namespace OMRA {
namespace KVF {

// Every way out but take() leaves line null and lineNumber 0 and does not touch storedSpectrum, so
// the caller can tell a missing record by the null pointer. The checks run from cheap to costly:
// withheld values, no record listed, condition or calibration lost, and only then is the record
// loaded and weighed. The index is used on m_spectra unchecked and must lie below its size.
void CAnalysisReadImpl::ReadLineSpectrum(READ::LineSpectrumPtr& line, int32_t& lineNumber,
                                         uint32_t& storedSpectrum,
                                         const READ::SpectrumConditionPtr& condition, uint32_t index) {
    const uint64_t offset = m_spectra[index].line;
    // Asked ahead of the offset, so that a withheld spectrum is reported as lost line data and not
    // merely logged as having no line record.
    if (Withheld(SpectrumDataKind::Line, index)) {
        line.reset();
        lineNumber = 0;
        return;
    }
    // Offset 0 means that no line record is listed. That is no damage: the exception object is
    // built only to be logged as a warning, it is not thrown, and no data are reported lost.
    if (offset == 0) {
        line.reset();
        lineNumber = 0;
        std::string message = "no KVF line spectrum with index: ";
        qorv::sys::appendInteger(message, index);
        LogException(COMRAContentException(OmraError::MissingSpectrumPart, __FILE__, __LINE__, message),
                     kLogWarning);
        return;
    }
    bool lost = false;
    if (SpectrumLost(index, SpectrumDataKind::Line)) lost = true;
    // CalibrationFor sets lost to false on entry, so it may be called only while lost is still
    // false; otherwise it would wipe out the loss SpectrumLost has just found. Skipping it also
    // keeps one lost condition from being reported a second time as a calibration failure.
    auto calibration = lost ? nullptr : CalibrationFor(condition, index, SpectrumDataKind::Line, lost);
    if (lost) {
        line.reset();
        lineNumber = 0;
        return;
    }
    // The calibration may be null here with nothing lost: that is what CalibrationFor returns
    // where there is no condition. The record is then loaded all the same.
    auto record = std::make_shared<CLineSpectrumImpl>(std::move(calibration));
    const auto leftOut = [&](const std::string& text) {
        LosePart(index, SpectrumDataKind::Line, "line record", offset,
                 text + "; the line record is left out");
        line.reset();
        lineNumber = 0;
    };
    try {
        // Only content errors cost this record alone. An exception of another type is not caught
        // here and ends the reading of the spectrum.
        record->Load(m_records, offset);
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_LINE_DATA, "line record", offset));
    }
    // Told before the record is judged, so that damage found while loading is reported even where
    // one of the checks below then refuses the record.
    ReportRecordDamage(record->GetDamage(), index + 1);
    // A layout code of none of the three layouts leaves the types of its columns unknown.
    if (!record->IsLeftOut() && record->GetLineType() == -1) {
        return leftOut("its layout code " + qorv::sys::formatInteger(record->GetHeader().layoutCode) +
                       " names none of the layouts 1, 2 and 3, so the types of its columns are not known");
    }
    // An own number of 0 stands for nothing to compare with, and the check is passed over. A
    // record already marked as left out is passed over too, so that it gets the one report below
    // and not a mismatch as well.
    if (const uint32_t own = OwnSpectrumNumber(condition);
        !record->IsLeftOut() && own != 0 && record->GetHeader().spectrumNumber != own) {
        return leftOut("its spectrum number " + qorv::sys::formatInteger(record->GetHeader().spectrumNumber) +
                       " is not its spectrum condition's " + qorv::sys::formatInteger(own));
    }
    // Load returned without throwing but marked the record as left out. Its damage has gone out
    // above, so only the loss is counted here; calling leftOut would tell a second damage for the
    // same record.
    if (record->IsLeftOut()) {
        // Its columns are not its own: the spectrum's line data are lost, and counted so.
        ReportSpectrumDataLost(SpectrumDataKind::Line, AnalysisFileName() + ": line record of spectrum " +
                                                           qorv::sys::formatInteger(std::size_t{index} + 1) +
                                                           " at " + qorv::sys::formatHex(offset));
        line.reset();
        lineNumber = 0;
        return;
    }
    // Its values are weighed on every reading while they are in doubt, as the mends live in the
    // record read; once where they are not.
    if (m_lineValuesSound.size() <= index)
        m_lineValuesSound.resize(std::max<std::size_t>(m_spectra.size(), index + 1));
    // The header numbers are read before the move, since record is empty afterwards. Nothing may
    // use record once take() has run.
    const auto take = [&] {
        storedSpectrum = record->GetHeader().spectrumNumber;
        lineNumber = ZeroBased(record->GetHeader().lineSpectrumNumber);
        line = std::move(record);
    };
    if (m_lineValuesSound[index]) return take();
    // A detected peak lies where the spectrum has an m/z. One its calibration gives none (0 or
    // below) costs that peak alone: whether its position or the calibration is damaged, nothing in
    // the file gives it another, and no peak is read at a position other than its own.
    const std::size_t damageBefore = record->GetDamage().size();
    std::vector<double> positions;
    // The positions are fetched before any peak is taken out, so positions.size() stays the full
    // peak count for the messages and for the test whether all peaks are gone. An empty list means
    // the masses are not in doubt or there are no peaks, and then no peak is looked at.
    if (record->MassesInDoubt()) record->GetPositions(positions);
    const std::vector<CLineSpectrumImpl::PeakWithoutMz> without =
        positions.empty() ? std::vector<CLineSpectrumImpl::PeakWithoutMz>()
                          : record->LeaveOutPeaksWithoutMz();
    // The damage list is handed over a second time because weighing the masses may have added to
    // it since the first report.
    ReportRecordDamage(record->GetDamage(), index + 1);
    if (!without.empty()) {
        using qorv::sys::formatHex;
        using qorv::sys::formatInteger;
        using qorv::sys::formatShortest;
        const CLineSpectrumImpl::PeakWithoutMz& first = without.front();
        const std::string peak = "peak " + formatInteger(first.peak + 1) + " of " +
                                 formatInteger(positions.size()) + ", at position " +
                                 formatShortest(first.position) + ",";
        // Some peaks remain, so the spectrum keeps its line data. With 5 peaks and only the one at
        // index 2 without an m/z, the text speaks of peak 3 of 5 and the other 4 are delivered;
        // with all 5 affected, the else branch gives up the whole record.
        if (without.size() < positions.size()) {
            const std::string text =
                without.size() == 1
                    ? "its calibration gives " + peak + " the m/z " + formatShortest(first.mz) +
                          ", which no m/z can be; the peak is not read"
                    : "its calibration gives " + formatInteger(without.size()) + " of its " +
                          formatInteger(positions.size()) + " peaks m/z values no m/z can be (the first " +
                          peak + " the m/z " + formatShortest(first.mz) + "); those peaks are not read";
            ReportRecordDamage({{"line record", offset, text}}, index + 1);
        } else {
            // Every peak: the spectrum has no line data to write.
            LoseDataWithoutMz(index, condition, SpectrumDataKind::Line,
                              "the line peak at position " + formatShortest(first.position) + " (peak " +
                                  formatInteger(first.peak + 1) + " of " + formatInteger(positions.size()) +
                                  ")",
                              first.mz);
            line.reset();
            lineNumber = 0;
            return;
        }
    }
    // Set only when this weighing changed nothing: no peak left out and no damage added. A list
    // that grew from 2 entries to 3 leaves the flag false, and the next reading weighs the record
    // again. This must come before take(), which moves the record away.
    m_lineValuesSound[index] = without.empty() && record->GetDamage().size() == damageBefore;
    take();
}

// Takes the same steps as ReadLineSpectrum, with two differences. A single point without an m/z
// costs the whole profile, where a line record loses just that peak, and no result is remembered
// between readings, so the m/z check runs each time.
void CAnalysisReadImpl::ReadScanSpectrum(READ::ScanSpectrumPtr& scan, int32_t& scanNumber,
                                         uint32_t& storedSpectrum,
                                         const READ::SpectrumConditionPtr& condition, uint32_t index) {
    const uint64_t offset = m_spectra[index].scan;
    if (Withheld(SpectrumDataKind::Profile, index)) {
        scan.reset();
        scanNumber = 0;
        return;
    }
    if (offset == 0) {
        scan.reset();
        scanNumber = 0;
        std::string message = "no KVF scan spectrum with index: ";
        qorv::sys::appendInteger(message, index);
        LogException(COMRAContentException(OmraError::MissingSpectrumPart, __FILE__, __LINE__, message),
                     kLogWarning);
        return;
    }
    bool lost = false;
    if (SpectrumLost(index, SpectrumDataKind::Profile)) lost = true;
    auto calibration = lost ? nullptr : CalibrationFor(condition, index, SpectrumDataKind::Profile, lost);
    if (lost) {
        scan.reset();
        scanNumber = 0;
        return;
    }
    auto record = std::make_shared<CScanSpectrumImpl>(std::move(calibration));
    const auto leftOut = [&](const std::string& text) {
        LosePart(index, SpectrumDataKind::Profile, "profile record", offset,
                 text + "; the profile record is left out");
        scan.reset();
        scanNumber = 0;
    };
    try {
        record->Load(m_records, offset, m_scanCompressor.get());
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_SCAN_DATA, "profile record", offset));
    }
    ReportRecordDamage(record->GetDamage(), index + 1);
    // Tested before the spectrum number is compared, so that a record whose content is not its own
    // is counted lost once and not also refused for a number that may be as damaged as the rest.
    if (record->IsLeftOut()) {
        // No point of it can be told for its own: the spectrum's profile data are lost, and
        // counted so.
        ReportSpectrumDataLost(SpectrumDataKind::Profile,
                               AnalysisFileName() + ": profile record of spectrum " +
                                   qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                   qorv::sys::formatHex(offset));
        scan.reset();
        scanNumber = 0;
        return;
    }
    if (const uint32_t own = OwnSpectrumNumber(condition);
        own != 0 && record->GetFixedPart().spectrumNumber != own) {
        return leftOut("its spectrum number " +
                       qorv::sys::formatInteger(record->GetFixedPart().spectrumNumber) +
                       " is not its spectrum condition's " + qorv::sys::formatInteger(own));
    }
    // A calibration that gives a point of the profile no m/z leaves every point's in doubt: no point
    // is written at an m/z other than its own.
    std::size_t point = 0;
    double mz = 0.0;
    // On true, point and mz hold the point found and its value. The point counts from 0, so point
    // 0 of 1000 entries is told as profile point 1 of 1000.
    if (record->EndWithoutMz(point, mz)) {
        LoseDataWithoutMz(index, condition, SpectrumDataKind::Profile,
                          "profile point " + qorv::sys::formatInteger(point + 1) + " of " +
                              qorv::sys::formatInteger(record->GetNumberOfEntries()),
                          mz);
        scan.reset();
        scanNumber = 0;
        return;
    }
    // Both numbers are taken from the fixed part before the record is moved into scan on the last
    // line.
    storedSpectrum = record->GetFixedPart().spectrumNumber;
    scanNumber = ZeroBased(record->GetFixedPart().scanNumber);
    scan = std::move(record);
}

// Tells the damage and counts the loss, but does not touch the caller's record: the caller has to
// reset its pointer and number itself. The blame goes to the place the calibration came from,
// which is the calibration block where the condition has one and otherwise the condition record.
void CAnalysisReadImpl::LoseDataWithoutMz(uint32_t index, const READ::SpectrumConditionPtr& condition,
                                          SpectrumDataKind kind, const std::string& point, double mz) {
    using qorv::sys::formatHex;
    using qorv::sys::formatInteger;
    // The cast gives null for a missing condition as well as for one of another implementation.
    // Both fall back to the offset listed for the condition, and own is not used again unless
    // block is true.
    const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
    const bool block = own != nullptr && own->GetCalibrationBlock();
    const uint64_t at = block ? own->GetCalibrationBlockOffset() : m_spectra[index].condition;
    const bool line = kind == SpectrumDataKind::Line;
    const std::string where =
        (block ? "its " + formatInteger(own->GetCalibrationBlock()->blob.size()) + " calibration bytes give"
               : std::string("its calibration gives")) +
        " " + point + " the m/z " + qorv::sys::formatShortest(mz) +
        ", which no m/z can be, and nothing else in " + AnalysisFileName() + " gives the " +
        (line ? "peaks" : "points") + " theirs; the spectrum's m/z values cannot be computed and its " +
        (line ? "line" : "profile") + " data are lost";
    const char* record = block ? "calibration block" : "spectrum condition";
    ReportRecordDamage({{record, at, where}}, index + 1);
    // The source is worded as in CalibrationFor for a calibration block and as in LoseSpectrum for
    // a condition, so losses with the same cause carry the same text whichever method finds them.
    ReportSpectrumDataLost(kind, AnalysisFileName() + ": " + record + " of spectrum " +
                                     formatInteger(std::size_t{index} + 1) + " at " + formatHex(at));
}

// Unlike line and profile data, an extension that cannot be read is reported as damage only and
// not counted as lost spectrum data. The spectrum number it stores is handed back in
// storedSpectrum and not compared here. With offset 0 the method returns without touching any
// output, so the caller must have set them beforehand.
void CAnalysisReadImpl::ReadExtension(READ::ExtensionPtr& extension, int32_t& extensionNumber,
                                      uint32_t& storedSpectrum, uint32_t index) {
    const uint64_t offset = m_spectra[index].extension;
    if (offset == 0) return;
    auto record = std::make_shared<CExtensionDataImpl>();
    // The extension gives values of its spectrum only: one that cannot be read costs them.
    const auto leftOut = [&](const std::string& why) {
        ReportRecordDamage(
            {{"spectrum extension", offset, why + "; it is left out: the values it holds are not written"}},
            std::size_t{index} + 1);
        extension.reset();
        extensionNumber = 0;
    };
    const uint64_t length = m_file.GetFileLength();
    // An offset equal to the length is refused too, as no byte lies there: in a file of 4096 bytes
    // the last offset that passes is 4095.
    if (offset >= length)
        return leftOut("the offset lies past the end of " + AnalysisFileName() + " at " +
                       qorv::sys::formatHex(length));
    try {
        // This reads through m_file and moves its position, while the line and profile records are
        // loaded through m_records.
        m_file.Seek(offset);
        record->Load(m_file);
    } catch (const COMRAContentException& e) {
        return leftOut(DescribePartFailure(e, RT_EXTENSION, "spectrum extension", offset));
    }
    storedSpectrum = record->GetFixedPart().spectrumNumber;
    extensionNumber = ZeroBased(record->GetFixedPart().extensionNumber);
    extension = std::move(record);
}

// Reports the loss as well as answering, so it should be asked only for a kind of data that is
// really being read. On true the caller has nothing more to report and just clears its outputs.
bool CAnalysisReadImpl::Withheld(SpectrumDataKind kind, uint32_t index) const {
    if (m_withheld.count(index) == 0) return false;
    ReportSpectrumDataLost(kind, AnalysisFileName() + ": the condition values of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1));
    return true;
}

// Marks a spectrum whose condition is lost, which costs both its line and its profile data. The
// damage text goes out once however often the method is called, since the insert succeeds only for
// a text not yet told.
void CAnalysisReadImpl::LoseSpectrum(uint32_t index, const std::string& text) {
    const std::string told = AnalysisFileName() + ": " + text;
    if (m_toldRecordDamage.insert(told).second) ReportDamage(told);
    // emplace keeps an entry that is already there, so the first source text stays. The entry must
    // exist before the two calls below, which look it up.
    m_lostSpectra.emplace(index, AnalysisFileName() + ": spectrum condition of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                     qorv::sys::formatHex(m_spectra[index].condition));
    // Called for the report it makes; the answer is known to be true here.
    SpectrumLost(index, SpectrumDataKind::Line);
    SpectrumLost(index, SpectrumDataKind::Profile);
}

// Each call for a lost spectrum reports the loss again with the text kept in m_lostSpectra, so the
// report from LoseSpectrum and the later ones from the readers name the same source.
bool CAnalysisReadImpl::SpectrumLost(uint32_t index, SpectrumDataKind kind) const {
    const auto found = m_lostSpectra.find(index);
    if (found == m_lostSpectra.end()) return false;
    ReportSpectrumDataLost(kind, found->second);
    return true;
}

void CAnalysisReadImpl::LosePart(uint32_t index, SpectrumDataKind kind, const char* record, uint64_t offset,
                                 const std::string& text) {
    // The index is widened before 1 is added, so the largest 32-bit index cannot wrap round to
    // spectrum 0. Index 7 is told as spectrum 8.
    ReportRecordDamage({{record, offset, text}}, std::size_t{index} + 1);
    ReportSpectrumDataLost(kind, AnalysisFileName() + ": " + record + " of spectrum " +
                                     qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                     qorv::sys::formatHex(offset));
}

// Puts a failed load into words. Just one case is reworded, a wrong resource type that names no
// record kind; for it the head is read again at the same offset to show what stands there.
// Everything else gets the general description.
std::string CAnalysisReadImpl::DescribePartFailure(const COMRABaseException& e, uint16_t type,
                                                   const char* name, uint64_t offset) {
    // The record head's check names numbers only: said here as the type word the record has.
    if (e.GetErrorCode() == OmraError::WrongResourceType && e.GetRecordKind().empty()) {
        KvfRecordHead head{};
        try {
            m_records.ReadAt(offset, &head, sizeof head);
        } catch (const COMRABaseException&) {
            // The second read failed as well: the first failure is the one described, not this
            // one.
            return DescribeReadFailure(e);
        }
        // The word is printed with the tag as its upper half and the type as its lower: tag 0x1234
        // and type 0x0005 give 0x12340005. If both match after all, the type word is not at fault
        // and the general description is used.
        if (head.type != type || head.tag != kKvfTag) {
            char text[96];
            std::snprintf(text, sizeof text, "its type word 0x%04x%04x is not a %s's 0x%04x%04x",
                          static_cast<unsigned>(head.tag), static_cast<unsigned>(head.type), name,
                          static_cast<unsigned>(kKvfTag), static_cast<unsigned>(type));
            return text;
        }
    }
    return DescribeReadFailure(e);
}

// Returns 0 for a missing condition or one of another implementation, which the readers take as no
// number to compare with.
uint32_t CAnalysisReadImpl::OwnSpectrumNumber(const READ::SpectrumConditionPtr& condition) {
    const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
    return own != nullptr ? own->GetSpectrumNumber() : 0;
}

void CAnalysisReadImpl::CheckIdentifier(const READ::SpectrumConditionPtr& condition, int32_t spectrumNumber,
                                        uint32_t partSpectrum) {
    // Without a condition there is nothing to compare with; spectrumNumber is its stored number - 1.
    if (!condition) return;
    // The sum is done unsigned: 6 is compared as 7, and -1 wraps to 0 and so matches a stored
    // number of 0, with no signed overflow at the upper end. A mismatch throws here, where the
    // readers above only leave the part out.
    if (partSpectrum != static_cast<uint32_t>(spectrumNumber) + 1u)
        ThrowContent(OmraError::IdentifierMismatch, "identifier mismatch", __LINE__);
}

// A null result has to be read together with lost. With lost true the data are gone and already
// reported, so the caller only clears its outputs; with lost false, as where there is no
// condition, the caller goes on and loads the record without a calibration.
qorv::calibration::ICalibrationTransformatorPtr CAnalysisReadImpl::CalibrationFor(
    const READ::SpectrumConditionPtr& condition, uint32_t index, SpectrumDataKind kind, bool& lost) {
    lost = false;
    if (!condition) return nullptr;
    const auto* own = dynamic_cast<const CSpectrumConditionImpl*>(condition.get());
    // Without calibration bytes the condition raises its own calibration error, unless its damage
    // left the calibration block out: then this spectrum's data are lost, told with the damage.
    if (own != nullptr && !own->GetCalibrationBlock() && !own->GetDamage().empty()) {
        const char* part = kind == SpectrumDataKind::Line ? "line" : "profile";
        ReportRecordDamage({{"spectrum condition", m_spectra[index].condition,
                             std::string("no calibration block is read from it: the spectrum's m/z values "
                                         "cannot be computed and its ") +
                                 part + " data are lost"}},
                           index + 1);
        ReportSpectrumDataLost(kind, AnalysisFileName() + ": spectrum condition of spectrum " +
                                         qorv::sys::formatInteger(std::size_t{index} + 1));
        lost = true;
        return nullptr;
    }
    // No block and no damage to explain it: the condition is asked directly, and what it returns
    // or throws goes to the caller unchanged. Nothing is cached on this path, as there are no
    // bytes to compare.
    if (own == nullptr || !own->GetCalibrationBlock()) return condition->GetCalibrationTransformator();
    const std::vector<uint8_t>& blob = own->GetCalibrationBlock()->blob;
    // Parsing is skipped while successive spectra carry the same calibration bytes. Only the
    // latest blob is kept: the sequence A, A, B parses twice, but A, B, A parses three times.
    if (!m_calibrationPrototype || blob != m_calibrationBlob) {
        qorv::calibration::ICalibrationTransformatorPtr made;
        try {
            made = condition->GetCalibrationTransformator();
        } catch (const COMRABaseException&) {
            // This handler stands ahead of the one for std::exception so that the library's own
            // errors reach the caller and are not turned into an unreadable calibration.
            throw;
        } catch (const std::exception&) {
            // Bytes the calibration reader cannot take apart: no calibration, as below.
        }
        // The cached prototype and its bytes are left as they were, so they still belong together.
        // The next spectrum with the same unreadable bytes is tried and reported anew.
        if (!made) {
            // Without a transformator no m/z value can be computed: the part would be written
            // without its peaks.
            const char* part = kind == SpectrumDataKind::Line ? "line" : "profile";
            KvfRecordDamageList damage{
                {"calibration block", own->GetCalibrationBlockOffset(),
                 "its " + qorv::sys::formatInteger(blob.size()) +
                     " calibration bytes hold no calibration that can be read; the spectrum's m/z values "
                     "cannot be computed and its " +
                     part + " data are lost"}};
            ReportRecordDamage(damage, index + 1);
            ReportSpectrumDataLost(kind, AnalysisFileName() + ": calibration block of spectrum " +
                                             qorv::sys::formatInteger(std::size_t{index} + 1) + " at " +
                                             qorv::sys::formatHex(own->GetCalibrationBlockOffset()));
            lost = true;
            return nullptr;
        }
        // Prototype and bytes are replaced together, since the comparison above relies on the
        // prototype having been made from exactly these bytes.
        m_calibrationPrototype = std::move(made);
        m_calibrationBlob = blob;
    }
    // Each record gets a clone of its own, and the prototype stays here for the next spectrum.
    return qorv::calibration::CloneShared(m_calibrationPrototype);
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
