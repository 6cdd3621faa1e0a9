#include "backends/klo/frontend/klo_read_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/frontend/klo_global_data.h"
#include "backends/klo/frontend/klo_record_lookup.h"
#include "backends/klo/frontend/klo_spectrum_payload.h"
#include "backends/klo/tarnex/tarnex_session.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

/// A value of a block that fails its checksum this many times beyond every other value of its
/// spectrum is the damage the others contradict, not a signal.
constexpr double kBeyondEveryOther = 1e6;

/// The index of the one intensity beyond kBeyondEveryOther times every other (above 0), or -1.
std::ptrdiff_t OutlyingIntensity(const std::vector<double>& intensities) {
    std::ptrdiff_t largest = -1;
    double second = 0.0;
    for (std::size_t i = 0; i < intensities.size(); ++i) {
        const double value = std::fabs(intensities[i]);
        if (largest < 0 || value > std::fabs(intensities[static_cast<std::size_t>(largest)])) {
            if (largest >= 0)
                second = std::max(second, std::fabs(intensities[static_cast<std::size_t>(largest)]));
            largest = static_cast<std::ptrdiff_t>(i);
        } else {
            second = std::max(second, value);
        }
    }
    if (largest < 0 || !(second > 0.0)) return -1;
    return std::fabs(intensities[static_cast<std::size_t>(largest)]) > kBeyondEveryOther * second ? largest
                                                                                                  : -1;
}

using GVL::GENERIC::CBinary;
using OmraRead::Delivered;
using OmraRead::kNoValue;
using OmraRead::kWithheld;

/// "Not available" of the code answers.
constexpr int32_t kNoCode = 255;

/// Runs `body`, turning every failure into the data-access family.
template <class Body>
auto KloTranslated(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        TranslateKloException();
    }
}

/// Refuses a line or point count above 0x1FFFFFFF or below 0 before anything is sized from it.
void RequireStorableCount(int64_t count, uint64_t limit, const char* what) {
    if (count < 0 || static_cast<uint64_t>(count) > limit)
        throw std::length_error(std::string(what) + ": " + std::to_string(count) +
                                " is not a storable count");
}

/// Truncation toward zero into int32; values beyond the range saturate, NaN gives 0.
int32_t SaturatingInt32(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLowest = static_cast<double>(std::numeric_limits<int32_t>::lowest());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (value <= kLowest) return std::numeric_limits<int32_t>::lowest();
    if (value >= kHighest) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

/// Whether nothing in the container can have cost a block: every session walked up to a file
/// checksum that matches, no directory rebuilt or failing its checksum. A block such a file's
/// directories do not name was never written.
bool IsIntact(const Tarnex::CTarnex& container) {
    if (!container.IsChecksumValid()) return false;
    for (const std::unique_ptr<Tarnex::CSession>& session : container.Sessions()) {
        if (session->Directory().ChecksumDamaged() || session->Directory().MayMissBlocks()) return false;
        const auto* read = dynamic_cast<const Tarnex::COldSession*>(session.get());
        if (read != nullptr && read->IsRebuilt()) return false;
    }
    return true;
}

OmraRead::CalibrationTransformatorPtr TrapTransformator(double first, double pointsPerMass) {
    const auto factory = GetCompatibilityTransformatorSerializationFactory();
    return factory->createTransformatorTrap(first, pointsPerMass);
}

}  // namespace

// ---- implementation ----

CKloReadSpectrumImpl::CKloReadSpectrumImpl(std::shared_ptr<Tarnex::CTarnex> container,
                                           std::shared_ptr<SpectrumList> spectra, int32_t position,
                                           std::shared_ptr<ParameterKindMap> kinds,
                                           OmraRead::CalibrationTransformatorPtr transformator,
                                           bool transformatorGiven)
    : m_spectra(std::move(spectra)),
      m_position(position),
      m_container(std::move(container)),
      m_kinds(std::move(kinds)),
      m_transformator(transformatorGiven ? std::move(transformator) : nullptr),
      m_transformatorGiven(transformatorGiven) {
    if (!m_spectra)
        throw COMRAContentException(OmraError::EmptySource, __FILE__, __LINE__,
                                    "CKloReadSpectrumImpl::CKloReadSpectrumImpl");
    if (!m_kinds) m_kinds = std::make_shared<ParameterKindMap>();
}

CKloReadSpectrumImpl::~CKloReadSpectrumImpl() = default;

std::shared_ptr<const OmraRead::IMSSpectrumParameter> CKloReadSpectrumImpl::Parameter() const {
    return std::shared_ptr<const OmraRead::IMSSpectrumParameter>(m_self.lock(), &m_parameterPart);
}

std::shared_ptr<const OmraRead::IMSSpectrumRawData> CKloReadSpectrumImpl::Profile() const {
    return std::shared_ptr<const OmraRead::IMSSpectrumRawData>(m_self.lock(), &m_profilePart);
}

std::shared_ptr<const OmraRead::IMSSpectrumReducedData> CKloReadSpectrumImpl::Lines() const {
    return std::shared_ptr<const OmraRead::IMSSpectrumReducedData>(m_self.lock(), &m_linePart);
}

const KloSpectrumSummary& CKloReadSpectrumImpl::Entry() const {
    // A reloaded list may be shorter than the one the spectrum was made for.
    if (m_position < 0 || static_cast<std::size_t>(m_position) >= m_spectra->size())
        throw COMRAInvalidIndexException(
            OmraError::InvalidIndex, __FILE__, __LINE__,
            "KLO spectrum " + std::to_string(m_position) + " is not in the spectrum list");
    return (*m_spectra)[static_cast<std::size_t>(m_position)];
}

std::string CKloReadSpectrumImpl::BlockName(bool profile) const {
    // The spectrum as the outputs number it: its place in the list.
    static_cast<void>(Entry());
    return std::string(profile ? "profile-data" : "line-data") + " block of spectrum " +
           std::to_string(int64_t{m_position} + 1);
}

void CKloReadSpectrumImpl::LoadSpectrumData(bool profile) const {
    // A failure names the container file; the payload's own failures name the block.
    try {
        const KloSpectrumSummary& entry = Entry();
        if (entry.withheld) {
            // Withheld where the list was built, and told there.
            (profile ? m_profileState : m_lineState) = kNoBlock;
            ReportSpectrumDataLost(
                profile ? SpectrumDataKind::Profile : SpectrumDataKind::Line,
                m_container->Path() + ": the spectrum summaries do not match their checksum");
            return;
        }
        KloBlock block;
        // A block that fails its checksum is told as used as stored only where its data are used.
        block.holdChecksum = true;
        ReadDataBlockByKeys(*m_container, entry.analysisKey1, entry.analysisKey2,
                            static_cast<uint32_t>(entry.spectrumNumber),
                            profile ? kProfileDataKind : kLineDataKind, entry.moduleId, block);
        CBinary payload = std::move(block.payload);
        // Where the session walk stopped, the analysis decided what data not found are
        // (KloMissingData): lost, or not written yet, where the file says the spectrum held them or
        // the spectrum keeps nothing at all; otherwise the spectrum is written without them.
        const auto tellUnreadable = [&] {
            const SpectrumDataKind kind = profile ? SpectrumDataKind::Profile : SpectrumDataKind::Line;
            if (m_container->SessionWalkStop().reason != Tarnex::CTarnex::WalkStop::Reason::None) {
                const KloMissingData missing = profile ? entry.missingProfile : entry.missingLines;
                if (missing == KloMissingData::Announced || missing == KloMissingData::WithSpectrum)
                    ReportSpectrumDataLost(kind, m_container->Path() + ": " + WalkStopText(*m_container));
                return;
            }
            // A directory that does not list every block of its session, whose blocks could not
            // all be walked: the block may have been among those not found.
            if (block.named) return;
            const auto& sessions = m_container->Sessions();
            for (std::size_t i = 0; i < sessions.size(); ++i) {
                const Tarnex::CDirectory& directory = sessions[i]->Directory();
                if (!directory.MayMissBlocks()) continue;
                ReportSpectrumDataLost(kind, m_container->Path() + ": the directory of session " +
                                                 std::to_string(i + 1) + " at " +
                                                 qorv::sys::formatHex(directory.DirectoryBlockPosition()) +
                                                 " does not list every block of its session");
                return;
            }
        };
        // A block that fails its checksum and whose head contradicts its payload: the damage hit
        // the head, and what it would give is not the spectrum's. Its data are lost, told and
        // counted; the other spectra are read.
        const auto lose = [&](const std::string& contradiction) {
            const std::string damage = m_container->Path() + ": " + BlockName(profile) + " at " +
                                       qorv::sys::formatHex(block.start) +
                                       " does not match its checksum and " + contradiction;
            const std::string told = damage + ": the " + (profile ? "profile" : "line") +
                                     " data of spectrum " + std::to_string(int64_t{m_position} + 1) +
                                     " are lost";
            if (m_container->ClaimReport(told)) ReportDamage(told);
            ReportSpectrumDataLost(profile ? SpectrumDataKind::Profile : SpectrumDataKind::Line, damage);
        };
        // What a head that cannot be read says, for a block that fails its checksum.
        const auto unreadableHead = [&](const std::exception& e) {
            std::string reason = e.what();
            const std::string name = BlockName(profile) + ", ";
            if (reason.compare(0, name.size(), name) == 0) reason.erase(0, name.size());
            return "its head does not fit it (" + reason + ")";
        };
        // Decodes the payload; a head that does not fit a block failing its checksum is the
        // block's damage, returned as the contradiction, while in an intact block it stays an error.
        const auto decode = [&](const auto& read) -> std::string {
            try {
                return read();
            } catch (const COMRABaseException& e) {
                if (block.checksumOk) throw;
                return unreadableHead(e);
            } catch (const std::length_error& e) {
                if (block.checksumOk) throw;
                return unreadableHead(e);
            }
        };
        if (profile) {
            if (payload.GetSize() == 0) {
                m_profileState = kNoBlock;
                tellUnreadable();
                return;
            }
            const std::string decoded = decode([&] { return DecodeProfile(payload); });
            const std::string contradiction = block.checksumOk ? std::string() : decoded;
            // A head that fits its block is read as stored unless the points it gives cannot be;
            // the block's damage is told.
            const std::string outside =
                contradiction.empty() && !block.checksumOk ? ProfileContradiction() : std::string();
            if (!contradiction.empty() || !outside.empty()) {
                m_profileMasses.clear();
                m_profileIntensities.clear();
                m_profileState = kNoBlock;
                lose(contradiction.empty() ? outside : contradiction);
                return;
            }
            TellHeldChecksum(*m_container, block);
            m_profileState = kLoaded;
        } else {
            if (payload.GetSize() == 0) {
                m_lineState = !block.named && IsIntact(*m_container) ? kNeverStored : kNoBlock;
                tellUnreadable();
                return;
            }
            const std::string contradiction = decode([&] { return DecodeLines(payload); });
            if (!block.checksumOk && !contradiction.empty()) {
                // The block fails its checksum and its count or layout no longer fits its size:
                // the damage hit the payload's head, and what it would give is not the spectrum's.
                m_lineMasses.clear();
                m_lineIntensities.clear();
                m_lineState = kNoBlock;
                lose(contradiction);
                return;
            }
            TellHeldChecksum(*m_container, block);
            if (!block.checksumOk) WithholdImpossibleLines(block.start);
            m_linePayload = std::move(payload);
            m_lineChecksumOk = block.checksumOk;
            m_lineBlockStart = block.start;
            m_lineState = kLoaded;
        }
    } catch (...) {
        TranslateKloException(PlaceIn(*m_container));
    }
}

std::string CKloReadSpectrumImpl::DecodeLines(const CBinary& payload) const {
    const std::string kind = BlockName(false);
    const RecordView view = SpectrumPayloadView(payload, kind.c_str());
    const float constant = view.Load<float>(kLineConstantField);
    const int32_t count = view.Load<int32_t>(kLineCountField);
    if (!m_transformatorGiven) m_transformator = TrapTransformator(0.0, static_cast<double>(constant));
    if (!m_transformator) return "its calibration constant gives no m/z axis";

    RequireStorableCount(count, kMaxSpectrumCount, "line count");
    // The lines follow the item area; both must lie inside the payload.
    const RecordView area = LineItemArea(view);
    const uint64_t linesOffset = area.Base() + area.size();
    const uint8_t* lines = view.Bytes(linesOffset, kLineSize * static_cast<uint64_t>(count));

    // Sized first and filled by index: no capacity test per line.
    const auto lineCount = static_cast<std::size_t>(count);
    std::vector<double> masses(lineCount);
    std::vector<double> intensities(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        float line[2];
        std::memcpy(line, lines + kLineSize * i, sizeof line);
        masses[i] = static_cast<double>(line[0]);
        intensities[i] = static_cast<double>(line[1]);
    }
    // Raw positions to m/z in one batch.
    if (!masses.empty()) m_transformator->RawToMass(masses);
    m_lineMasses = std::move(masses);
    m_lineIntensities = std::move(intensities);
    const uint64_t linesEnd = linesOffset + kLineSize * static_cast<uint64_t>(count);
    if (linesEnd == view.size()) return std::string();
    return "its " + std::to_string(count) + (count == 1 ? " line" : " lines") + " end at " +
           qorv::sys::formatHex(linesEnd) + " of its " + qorv::sys::formatHex(view.size()) + " payload bytes";
}

std::string CKloReadSpectrumImpl::DecodeProfile(const CBinary& payload) const {
    const std::string kind = BlockName(true);
    const RecordView view = SpectrumPayloadView(payload, kind.c_str());
    view.Require(0, kProfileHeadSize);
    const uint32_t lengthWord = view.Load<uint32_t>(kProfileLengthField);
    const uint32_t form = view.Load<uint32_t>(kProfileFormField);
    const uint32_t extension = view.Load<uint32_t>(kProfileExtensionField);
    const int32_t constant = view.Load<int32_t>(kProfileConstantField);
    const int32_t first = view.Load<int32_t>(kProfileFirstIndexField);
    const int32_t last = view.Load<int32_t>(kProfileLastIndexField);
    const uint64_t dataOffset = kProfileHeadSize + extension;
    view.Require(kProfileHeadSize, extension);

    const int64_t n = int64_t{last} - int64_t{first} + 1;
    RequireStorableCount(n, kMaxSpectrumCount, "profile point count");
    const bool zeroSuppressed = form == kZeroSuppressedForm;
    if (zeroSuppressed) RequireStorableCount(n, kMaxZeroSuppressedPoints, "zero-suppressed point count");

    OmraRead::CalibrationTransformatorPtr converter = m_transformator;
    if (!m_transformatorGiven) {
        // Points per m/z unit: 0 would put every point at infinity.
        if (constant == 0)
            throw COMRAContentException(OmraError::NoValidCalibrator, __FILE__, __LINE__,
                                        kind + ": profile calibration constant 0");
        converter = TrapTransformator(static_cast<double>(first), static_cast<double>(constant));
    }
    if (!converter)
        throw COMRAContentException(OmraError::NoValidCalibrator, __FILE__, __LINE__,
                                    kind + ": no calibration for the profile");

    const auto points = static_cast<std::size_t>(n);
    std::vector<double> intensities;
    if (zeroSuppressed) {
        // Words up to the stored length, which counts only as far as the payload goes.
        const int64_t length = std::min<int64_t>(lengthWord, view.size());
        const int64_t words = (length - static_cast<int64_t>(dataOffset)) / 4;
        intensities.assign(points, 0.0);
        if (words > 0) {
            const uint8_t* data = view.Bytes(dataOffset, 4u * static_cast<uint64_t>(words));
            // A word >= 0 is the intensity of the next point; a word w < 0 moves to point -w.
            int64_t position = first;
            for (int64_t i = 0; i < words; ++i) {
                int32_t word = 0;
                std::memcpy(&word, data + 4 * i, sizeof word);
                const uint64_t wordOffset = dataOffset + 4u * static_cast<uint64_t>(i);
                if (word < 0) {
                    const int64_t target = -int64_t{word};
                    if (target < first || target > int64_t{last} + 1)
                        ThrowKloPayloadDamage(kind.c_str(), wordOffset,
                                              "jump to point " + std::to_string(target) + " outside " +
                                                  std::to_string(first) + " to " + std::to_string(last));
                    position = target;
                } else {
                    if (position > last)
                        ThrowKloPayloadDamage(kind.c_str(), wordOffset,
                                              "intensity word behind the last point " + std::to_string(last));
                    intensities[static_cast<std::size_t>(position - first)] = static_cast<double>(word);
                    ++position;
                }
            }
        }
    } else {
        const uint8_t* data = view.Bytes(dataOffset, 4u * static_cast<uint64_t>(n));
        // Sized first and filled by index, so that the widening runs vectorised.
        intensities.resize(points);
        double* const out = intensities.data();
        for (std::size_t k = 0; k < points; ++k) {
            int32_t word = 0;
            std::memcpy(&word, data + 4 * k, sizeof word);
            out[k] = static_cast<double>(word);
        }
    }

    // Every point k gets IndexToMass(k), in one range conversion.
    std::vector<double> masses;
    if (points != 0) converter->IndexToMass(0, static_cast<int>(n - 1), masses);
    m_firstIndex = static_cast<double>(first);
    m_profileMasses = std::move(masses);
    m_profileIntensities = std::move(intensities);
    // The head's length word, its extension and point count must fill the payload with whole
    // point words: where they do not, the head does not fit the block.
    const uint64_t size = view.size();
    const uint64_t dataEnd = zeroSuppressed ? size : dataOffset + 4u * static_cast<uint64_t>(n);
    if (lengthWord != size)
        return "its length word " + qorv::sys::formatHex(lengthWord) + " is not its " +
               qorv::sys::formatHex(size) + " payload bytes";
    if (dataEnd != size || (size - dataOffset) % 4 != 0)
        return "its points do not fill its " + qorv::sys::formatHex(size) + " payload bytes behind its " +
               qorv::sys::formatHex(dataOffset) + "-byte head";
    return std::string();
}

std::string CKloReadSpectrumImpl::ProfileContradiction() const {
    if (m_profileMasses.empty()) return std::string();
    const double front = m_profileMasses.front();
    const double back = m_profileMasses.back();
    const double lowest = std::min(front, back);
    const double highest = std::max(front, back);
    if (!std::isfinite(lowest) || !std::isfinite(highest) || !(lowest > 0.0)) {
        std::ostringstream text;
        text << "its head gives its points the m/z " << lowest << " to " << highest
             << ", which no m/z can be";
        return text.str();
    }
    return OutlyingPoint();
}

std::string CKloReadSpectrumImpl::OutlyingPoint() const {
    const std::ptrdiff_t at = OutlyingIntensity(m_profileIntensities);
    if (at < 0) return std::string();
    std::ostringstream text;
    text << "its point at m/z " << m_profileMasses[static_cast<std::size_t>(at)] << " holds the intensity "
         << m_profileIntensities[static_cast<std::size_t>(at)]
         << ", more than a million times that of any other of its points";
    return text.str();
}

void CKloReadSpectrumImpl::WithholdImpossibleLines(uint64_t blockStart) const {
    std::vector<double> masses;
    std::vector<double> intensities;
    std::vector<double> withheld;
    masses.reserve(m_lineMasses.size());
    intensities.reserve(m_lineIntensities.size());
    const std::ptrdiff_t outlying = OutlyingIntensity(m_lineIntensities);
    for (std::size_t i = 0; i < m_lineMasses.size(); ++i) {
        const double mass = m_lineMasses[i];
        const double intensity = m_lineIntensities[i];
        if (std::isfinite(mass) && mass > 0.0 && std::isfinite(intensity) &&
            static_cast<std::ptrdiff_t>(i) != outlying) {
            masses.push_back(mass);
            intensities.push_back(intensity);
        } else {
            withheld.push_back(mass);
        }
    }
    if (withheld.empty()) return;
    std::ostringstream values;
    for (std::size_t i = 0; i < withheld.size(); ++i) values << (i == 0 ? "" : ", ") << withheld[i];
    const bool one = withheld.size() == 1;
    const std::string told =
        m_container->Path() + ": " + BlockName(false) + " at " + qorv::sys::formatHex(blockStart) +
        " does not match its checksum and gives " +
        (one ? "a line" : std::to_string(withheld.size()) + " lines") +
        " an m/z or intensity no line can have, or an intensity more than a million times that of any "
        "other line (at m/z " +
        values.str() + "): " + (one ? "it is" : "they are") + " not written";
    if (m_container->ClaimReport(told)) ReportDamage(told);
    m_lineMasses = std::move(masses);
    m_lineIntensities = std::move(intensities);
}

void CKloReadSpectrumImpl::LoadParameterValues() const {
    if (m_valuesLoaded) return;
    if (m_lineState == kNotLoaded) LoadSpectrumData(false);
    if (m_lineState != kLoaded) return;
    const std::string kind = BlockName(false);
    const RecordView view = SpectrumPayloadView(m_linePayload, kind.c_str());
    try {
        RecordView item = view;
        std::optional<RecordView> valuesItem;
        if (FindItem(LineItemArea(view), kParameterValuesTag, item)) valuesItem = item;
        ExtractSpectrumVarValues(valuesItem, m_doubleValues, m_intValues, *m_kinds);
    } catch (const COMRABaseException& e) {
        // In a block that fails its checksum, a values item that does not fit is the block's
        // damage: the spectrum's lines are written, its parameter values withheld.
        if (m_lineChecksumOk) throw;
        m_doubleValues.clear();
        m_intValues.clear();
        m_valuesWithheld = true;
        m_valuesLoaded = true;
        TellLineItemWithheld("parameter values", e);
        return;
    }
    m_valuesLoaded = true;
}

void CKloReadSpectrumImpl::TellLineItemWithheld(const char* what, const std::exception& e) const {
    const std::string kind = BlockName(false);
    std::string reason = e.what();
    const std::string name = kind + ", ";
    if (reason.compare(0, name.size(), name) == 0) reason.erase(0, name.size());
    ReportDamage(m_container->Path() + ": " + kind + " at " + qorv::sys::formatHex(m_lineBlockStart) +
                 " does not match its checksum and its " + what + " do not fit it (" + reason + "): the " +
                 what + " of spectrum " + std::to_string(int64_t{m_position} + 1) + " are not written");
}

int32_t CKloReadSpectrumImpl::GetParameterValues(DoubleValues& values) const {
    return KloTranslated([&] {
        LoadParameterValues();
        if (&values != &m_doubleValues) values = m_doubleValues;
        return m_valuesWithheld ? kWithheld : Delivered(!m_doubleValues.empty());
    });
}

int32_t CKloReadSpectrumImpl::GetParameterValues(IntValues& values) const {
    return KloTranslated([&] {
        LoadParameterValues();
        if (&values != &m_intValues) values = m_intValues;
        return m_valuesWithheld ? kWithheld : Delivered(!m_intValues.empty());
    });
}

int32_t CKloReadSpectrumImpl::GetCalibrationTransformator(
    OmraRead::CalibrationTransformatorPtr& transformator) const {
    return KloTranslated([&] {
        // Without line data there is no transformator; every request looks again.
        if (!m_transformator && !m_transformatorGiven) LoadSpectrumData(false);
        transformator = m_transformator;
        return Delivered(transformator != nullptr);
    });
}

int32_t CKloReadSpectrumImpl::GetDoubleList(std::vector<double>& masses) const {
    return KloTranslated([&] {
        masses.clear();
        const KloSpectrumSummary& entry = Entry();
        // A list the summaries give that no m/z can be is no list: the MS level is not known.
        if (entry.precursorsRefused) return int32_t{kWithheld};
        // An entry no summary gave values takes its precursors (and so its MS level) from its
        // line data, as a layout without a precursor list does: nothing else vouches for them.
        const bool summaryHoldsList = entry.presenceFlags[kPrecursorPresenceByte] != 0;
        if (summaryHoldsList && !entry.ownBlocksOnly) {
            masses = entry.precursorMasses;
            return Delivered(!masses.empty());
        }
        bool itemFound = false;
        if (m_lineState == kNotLoaded) LoadSpectrumData(false);
        if (m_precursorsWithheld) return int32_t{kWithheld};
        if (m_lineState == kLoaded) {
            const std::string kind = BlockName(false);
            const RecordView view = SpectrumPayloadView(m_linePayload, kind.c_str());
            try {
                RecordView item = view;
                itemFound = FindItem(LineItemArea(view), kPrecursorItemTag, item);
                if (itemFound) ReadPrecursorItem(item, masses);
            } catch (const COMRABaseException& e) {
                // As for the parameter values: the block's damage withholds its precursors.
                if (m_lineChecksumOk) throw;
                masses.clear();
                m_precursorsWithheld = true;
                TellLineItemWithheld("precursor m/z", e);
                return int32_t{kWithheld};
            }
        }
        // In a layout whose summaries hold the list, line data without one say nothing of it: the
        // spectrum's summary is lost, and so is its MS level.
        if (summaryHoldsList && !itemFound) return static_cast<int32_t>(kWithheld);
        return Delivered(!masses.empty());
    });
}

int32_t CKloReadSpectrumImpl::GetTimeStamp(double& seconds) const {
    return KloTranslated([&] {
        const KloSpectrumSummary& entry = Entry();
        seconds = entry.timeWithheld ? 0.0 : entry.retentionTime;
        return entry.timeWithheld ? kWithheld : Delivered(seconds != 0.0);
    });
}

int32_t CKloReadSpectrumImpl::GetPolarityCode(int32_t& code) const {
    return KloTranslated([&] {
        const std::vector<double>& codes = Entry().spectrumCodes;
        if (m_polarityCode == kNoCode && codes.size() >= 3) {
            // Truncated toward zero: 0 and 1 are polarities, every other value (NaN too) none.
            const double value = codes[2];
            if (value > -1.0 && value < 1.0)
                m_polarityCode = 0;
            else if (value >= 1.0 && value < 2.0)
                m_polarityCode = 1;
        }
        code = m_polarityCode;
        return Delivered(code != kNoCode);
    });
}

int32_t CKloReadSpectrumImpl::GetSecondaryTypeCode(int32_t& code) const {
    return KloTranslated([&] {
        const std::vector<double>& codes = Entry().spectrumCodes;
        if (m_secondaryTypeCode == kNoCode && codes.size() >= 4) {
            // Rounded half up, then truncated toward zero: 0 to 3 are codes, the rest none.
            const double value = codes[3] + 0.5;
            if (value > -1.0 && value < 4.0) m_secondaryTypeCode = static_cast<int32_t>(value);
        }
        code = m_secondaryTypeCode;
        return Delivered(code != kNoCode);
    });
}

void CKloReadSpectrumImpl::GetPositionRange(double& first, double& last) const {
    KloTranslated([&] {
        if (!m_transformator) return;
        const KloSpectrumSummary& entry = Entry();
        first = m_transformator->MassToDIndex(entry.massRangeLow);
        last = m_transformator->MassToDIndex(entry.massRangeHigh);
    });
}

// ---- the shared data columns ----

void CKloReadSpectrumImpl::DataColumns::Intensities(std::vector<double>& out) const {
    if (&out != &m_intensities) out = m_intensities;
}

void CKloReadSpectrumImpl::DataColumns::Intensities(std::vector<float>& out) const {
    out.clear();
    out.reserve(m_intensities.size());
    for (double value : m_intensities) out.push_back(static_cast<float>(value));
}

void CKloReadSpectrumImpl::DataColumns::Intensities(std::vector<int32_t>& out) const {
    out.clear();
    out.reserve(m_intensities.size());
    for (double value : m_intensities) out.push_back(SaturatingInt32(value));
}

void CKloReadSpectrumImpl::DataColumns::Masses(std::vector<double>& out) const {
    if (&out != &m_masses) out = m_masses;
}

void CKloReadSpectrumImpl::DataColumns::IntensityRange(double& low, double& high) const {
    if (m_intensities.empty()) {
        low = 0.0;
        high = 0.0;
        return;
    }
    const auto range = std::minmax_element(m_intensities.begin(), m_intensities.end());
    low = *range.first;
    high = *range.second;
}

// ---- parameter part ----

int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<std::string>>>& /*values*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<double>>>& /*values*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, std::vector<int32_t>>>& /*values*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, std::string>>& /*values*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, double>>& values) const {
    return m_owner.GetParameterValues(values);
}
int32_t CKloReadSpectrumImpl::ParameterPart::GetParameterValues(
    std::vector<std::pair<int32_t, int32_t>>& values) const {
    return m_owner.GetParameterValues(values);
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetCalibrationTransformator(
    OmraRead::CalibrationTransformatorPtr& transformator) const {
    return m_owner.GetCalibrationTransformator(transformator);
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetPrecursorMasses(std::vector<double>& masses) const {
    return m_owner.GetDoubleList(masses);
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetTimeStamp(double& seconds) const {
    return m_owner.GetTimeStamp(seconds);
}

int32_t CKloReadSpectrumImpl::ParameterPart::QueryCondition(int32_t /*condition*/) const { return kNoValue; }

int32_t CKloReadSpectrumImpl::ParameterPart::GetPolarity(int32_t& polarity) const {
    return m_owner.GetPolarityCode(polarity);
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetScanMode(int32_t& scanMode) const {
    return m_owner.GetSecondaryTypeCode(scanMode);
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetAcquisitionMode(int32_t& acquisitionMode) const {
    acquisitionMode = kNoCode;
    return kNoValue;
}

int32_t CKloReadSpectrumImpl::ParameterPart::GetSpectrumKey(SpectrumTypeKey& key) const {
    key = SpectrumTypeKey(kNoCode, kNoCode, kNoCode, -1);
    return kNoValue;
}

int32_t CKloReadSpectrumImpl::ParameterPart::QueryIndexedValue1(int32_t /*first*/, int32_t /*second*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::QueryIndexedValue2(int32_t /*first*/, int32_t /*second*/) const {
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::ParameterPart::QueryIndexedValue3(int32_t /*first*/, int32_t /*second*/) const {
    return kNoValue;
}

// ---- profile part ----

DataElementType CKloReadSpectrumImpl::ProfilePart::GetDataType() const { return DataElementType::Int32; }

void CKloReadSpectrumImpl::ProfilePart::GetIntensities(std::vector<double>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}
void CKloReadSpectrumImpl::ProfilePart::GetIntensities(std::vector<float>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}
void CKloReadSpectrumImpl::ProfilePart::GetIntensities(std::vector<uint32_t>& intensities) const {
    intensities.clear();
}
void CKloReadSpectrumImpl::ProfilePart::GetIntensities(std::vector<int32_t>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}

void CKloReadSpectrumImpl::ProfilePart::GetMasses(std::vector<double>& masses) const {
    KloTranslated([&] { m_columns.Masses(masses); });
}

void CKloReadSpectrumImpl::ProfilePart::GetIndices(std::vector<double>& indices) const {
    KloTranslated([&] {
        const std::size_t count = m_owner.m_profileMasses.size();
        indices.clear();
        indices.reserve(count);
        const double first = m_owner.m_firstIndex;
        for (std::size_t k = 0; k < count; ++k) indices.push_back(first + static_cast<double>(k));
    });
}

void CKloReadSpectrumImpl::ProfilePart::GetMassRange(double& low, double& high) const {
    m_columns.IntensityRange(low, high);
}

int32_t CKloReadSpectrumImpl::ProfilePart::GetRawCount(uint32_t& /*count*/) const { return kNoValue; }

// ---- line part ----

DataElementType CKloReadSpectrumImpl::LinePart::GetDataType() const { return DataElementType::Int32; }

void CKloReadSpectrumImpl::LinePart::GetIntensities(std::vector<double>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}
void CKloReadSpectrumImpl::LinePart::GetIntensities(std::vector<float>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}
void CKloReadSpectrumImpl::LinePart::GetIntensities(std::vector<uint32_t>& intensities) const {
    intensities.clear();
}
void CKloReadSpectrumImpl::LinePart::GetIntensities(std::vector<int32_t>& intensities) const {
    KloTranslated([&] { m_columns.Intensities(intensities); });
}

void CKloReadSpectrumImpl::LinePart::GetMasses(std::vector<double>& masses) const {
    KloTranslated([&] { m_columns.Masses(masses); });
}

void CKloReadSpectrumImpl::LinePart::GetIndices(std::vector<double>& indices) const { indices.clear(); }

void CKloReadSpectrumImpl::LinePart::GetMassRange(double& low, double& high) const {
    m_columns.IntensityRange(low, high);
}

int32_t CKloReadSpectrumImpl::LinePart::GetLineCode(int32_t& code) const {
    code = kNoCode;
    return kNoValue;
}

int32_t CKloReadSpectrumImpl::LinePart::GetPeakWidths(std::vector<double>& values) const {
    values.clear();
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::LinePart::GetPeakValues3(std::vector<double>& values) const {
    values.clear();
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::LinePart::GetPeakValues4(std::vector<double>& values) const {
    values.clear();
    return kNoValue;
}
int32_t CKloReadSpectrumImpl::LinePart::GetPeakValues5(std::vector<double>& values) const {
    values.clear();
    return kNoValue;
}

int32_t CKloReadSpectrumImpl::LinePart::GetPositionRange(double& first, double& last) const {
    m_owner.GetPositionRange(first, last);
    return kNoValue;
}

// ---- spectrum ----

CKloReadSpectrum::CKloReadSpectrum(std::shared_ptr<Tarnex::CTarnex> container,
                                   std::shared_ptr<SpectrumList> spectra, int32_t position,
                                   std::shared_ptr<ParameterKindMap> kinds,
                                   OmraRead::CalibrationTransformatorPtr transformator,
                                   bool transformatorGiven)
    : m_spectra(std::move(spectra)),
      m_position(position),
      m_givenTransformator(std::move(transformator)),
      m_transformatorGiven(transformatorGiven),
      m_container(std::move(container)),
      m_impl([this] { return CreateImpl(); }),
      m_kinds(std::move(kinds)) {}

CKloReadSpectrum::~CKloReadSpectrum() = default;

std::shared_ptr<const CKloReadSpectrumImpl> CKloReadSpectrum::CreateImpl() const {
    auto impl = std::make_shared<CKloReadSpectrumImpl>(
        m_container, m_spectra, m_position, m_kinds,
        m_transformatorGiven ? m_givenTransformator : OmraRead::CalibrationTransformatorPtr(),
        m_transformatorGiven);
    impl->SetSelfReference(impl);
    return impl;
}

int32_t CKloReadSpectrum::GetIndex(int32_t& /*index*/) const { return OmraRead::kNotProvided; }

std::shared_ptr<const OmraRead::IMSSpectrumParameter> CKloReadSpectrum::GetParameter() const {
    return KloTranslated([&] { return m_impl.Get()->Parameter(); });
}

std::shared_ptr<const OmraRead::IMSSpectrumRawData> CKloReadSpectrum::GetRawData() const {
    return KloTranslated([&]() -> std::shared_ptr<const OmraRead::IMSSpectrumRawData> {
        const auto impl = m_impl.Get();
        if (impl->ProfileState() == kNotLoaded) impl->LoadSpectrumData(true);
        return impl->ProfileState() == kLoaded ? impl->Profile() : nullptr;
    });
}

std::shared_ptr<const OmraRead::IMSSpectrumReducedData> CKloReadSpectrum::GetReducedData() const {
    return KloTranslated([&]() -> std::shared_ptr<const OmraRead::IMSSpectrumReducedData> {
        const auto impl = m_impl.Get();
        if (impl->LineState() == kNotLoaded) impl->LoadSpectrumData(false);
        // The summaries list the line spectra: one listed whose line data were never written is
        // told to a conversion that asks for it (damage tells its own losses where it is found).
        if (impl->LineState() == kNeverStored)
            ReportSkippedSpectrum("spectrum " + std::to_string(impl->SpectrumNumber()),
                                  "it has no line data");
        return impl->LineState() == kLoaded ? impl->Lines() : nullptr;
    });
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
