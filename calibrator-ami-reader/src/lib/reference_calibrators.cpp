/*
 * Keeps a list of reference calibrations tagged with polarity and MS/MS type, fills it from a
 * stream or through Add and Append, and looks them up by polarity. Reading goes from the list
 * record to its entries, then a clean-up pass filters what was read, and the status list comes
 * last. List order matters, because Find stops at the first match.
 */
#include "calibrator-ami-reader/src/lib/reference_calibrators.h"

#include <stdexcept>

#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_temperature_compensation.h"
#include "calibrator-ami-reader/src/lib/ac_exception.h"
#include "calibrator-ami-reader/src/lib/calibrator_helper.h"
#include "foundation/binaryio/src/lib/record_framing.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace io {

using namespace ami;

namespace {

constexpr int32_t kNoUsablePolarity = 2;

// Tag and version, polarity and MS/MS type, and at least the tag and version of what follows.
constexpr uint32_t kEntryMinBytes = 8 + 8 + 8;

/// A temperature-compensated TOF2 reference measured at one temperature: lists before version
/// 0.3 stored these without their compensation data.
bool IsSingleTemperatureTof2(const calibration::ICalibrationTransformator& transformator) {
    // The strategy is tested first, so the constants are fetched and cast only for the one kind
    // that matters.
    if (transformator.GetCalibrationStrategy() != calibration::Strategy::TOF2TemperatureCompensation)
        return false;
    const auto constants =
        std::dynamic_pointer_cast<calibration::ICalibrationConstantsFunctionalTemperatureCompensation>(
            transformator.GetFunctionalConstants());
    // The cast gives null for absent constants as well as for another type; both count as no
    // match.
    return constants && constants->GetTemperatures().size() == 1;
}

}  // namespace

void CReferenceCalibrator::ExtractFromBlob(IBinaryBase& in) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.referenceCalibrator");
    static const MagicNumber tag("ReferenceCalibrator");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {0, 2}, {0, 3}})) {
        QORV_THROW_WITH_TRACE(CACException("Wrong file format: unsupported version.", "", 0));
    }
    logging::LogStream(logger, logging::Level::DEBUG) << "version = " << version.toString();
    // Polarity and type come before the payload in all three versions, so they are read ahead of
    // the version branches.
    m_polarity = ReadI32(in);
    m_msmsType = ReadI32(in);
    logging::LogStream(logger, logging::Level::DEBUG)
        << " polarity = " << m_polarity << ", msmstype = " << m_msmsType;
    if (version == VersionNumber(0, 1)) {
        ReadString(in);
        QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
    }
    if (version == VersionNumber(0, 2)) {
        ReadByteArray(in);
        QORV_THROW_WITH_TRACE(std::runtime_error("Untested code path."));
    }
    DeserializeReferenceCalibrator(in, m_transformator);
}

bool CompareKeys(const CReferenceCalibrator&, const CReferenceCalibrator&) {
    QORV_THROW_WITH_TRACE(std::runtime_error("RB: for trap analyses scan modi have to be considered."));
}

void CReferenceCalibrators::Add(int32_t polarity, int32_t msmsType,
                                calibration::ICalibrationTransformatorPtr transformator) {
    m_entries.emplace_back(polarity, msmsType, std::move(transformator));
}

bool CReferenceCalibrators::Find(int32_t polarity, int32_t,
                                 calibration::ICalibrationTransformatorPtr& transformator) const {
    // With entries of polarity 1 and 0, a request for 0 passes over the first and returns the
    // second, while a request for 2 returns the first. The pointer handed back can be null if Add
    // was given a null one.
    for (const CReferenceCalibrator& entry : m_entries) {
        if (entry.GetPolarity() == kNoUsablePolarity || entry.GetPolarity() == polarity ||
            polarity == kNoUsablePolarity) {
            transformator = entry.GetTransformator();
            return true;
        }
    }
    return false;
}

void CReferenceCalibrators::Append(const IReferenceCalibrators& other) {
    // The pointer form of the cast gives null for another implementation of the interface, which
    // the next check turns into an exception.
    const auto* list = dynamic_cast<const CReferenceCalibrators*>(&other);
    if (list == nullptr)
        QORV_THROW_WITH_TRACE(std::invalid_argument("Unknown kind of reference calibrators."));
    // A copy, so appending a list to itself ends like any other append into a filled list.
    const std::vector<CReferenceCalibrator> entries = list->m_entries;
    for (const CReferenceCalibrator& entry : entries) {
        // The emptiness test runs for each entry, not once per call. The first entry goes into an
        // empty list without a comparison; from then on the list is filled, so a further entry
        // reaches CompareKeys, which throws. An empty source adds nothing and succeeds on any
        // list.
        if (!m_entries.empty()) CompareKeys(m_entries.front(), entry);
        m_entries.push_back(entry);
    }
}

void CReferenceCalibrators::Append(const std::shared_ptr<IReferenceCalibrators>& other) {
    // A null pointer counts as nothing to append.
    if (other) Append(*other);
}

void CReferenceCalibrators::ExtractFromBlob(IBinaryBase& in) {
    static const logging::Logger logger = AmiLogger("qorv.io.amiReader.referenceCalibrators");
    static const MagicNumber tag("CReferenceCalibrators");
    ReadTypeTag(in, tag);
    const VersionNumber version = ReadVersion(in);
    if (!IsOneOf(version, {{0, 1}, {0, 2}, {0, 3}}))
        QORV_THROW_WITH_TRACE(CACException("Wrong file format", "", 0));
    logging::LogStream(logger, logging::Level::DEBUG) << "version = " << version.toString();

    // The minimum is 24 bytes per entry: 8 for tag and version, 8 for the two integers and 8 for
    // the start of the payload.
    const uint32_t count = binaryio::readCollectionHeader(in, binaryio::arrayMagic(), kEntryMinBytes);
    // Collected in a local, so an entry that fails to read leaves the current list as it was.
    std::vector<CReferenceCalibrator> entries;
    for (uint32_t i = 0; i < count; ++i) entries.emplace_back().ExtractFromBlob(in);
    m_entries = std::move(entries);
    logging::LogStream(logger, logging::Level::DEBUG) << "read " << count << " reference calibrators.";

    // This is the version of the list; the entries carry their own, checked separately in
    // CReferenceCalibrator::ExtractFromBlob.
    const bool compensationUnreliable = version < VersionNumber(0, 3);
    // Runs backwards so that erasing does not disturb the indexes still to visit: with four
    // entries, dropping index 2 moves the old 3 to 2, and the loop goes on with 1. The test
    // precedes the decrement, so the unsigned index ends at 0 and an empty list is skipped.
    for (size_t i = m_entries.size(); i-- > 0;) {
        const CReferenceCalibrator& entry = m_entries[i];
        // This branch must come first: it removes null transformators before the next one
        // dereferences them, and a dropped entry of polarity 2 cannot make the read fail.
        if (entry.GetPolarity() == kNoUsablePolarity || !entry.GetTransformator()) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (compensationUnreliable && IsSingleTemperatureTof2(*entry.GetTransformator())) {
            QORV_THROW_WITH_TRACE(std::runtime_error(
                "CReferenceCalibrators::ExtractFromBlob: this AMI contains problematic information."));
        }
    }
    logging::LogStream(logger, logging::Level::DEBUG)
        << "after cleanup: " << static_cast<uint32_t>(m_entries.size()) << " reference calibrators.";

    // Versions 0.2 and 0.3 store the status list after the entries; a 0.1 record ends with them.
    if (!(version < VersionNumber(0, 2))) CCalibrationContainer::ExtractFromBlob(in, m_status);
}

}  // namespace io
}  // namespace qorv
