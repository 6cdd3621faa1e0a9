// The data-access write interfaces of the Voxen writer's spectrum parameter and peak list: how
// the values a caller gives become the fields of the records the flush device reads.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_path.h"
#include "backends/voxen/frontend/voxen_util.h"
#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/frontend/voxen_write_spectrum.h"
#include "backends/voxen/writer/voxen_write_path_check.h"
#include "backends/voxen/writer/voxen_write_records.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/calibration_strategy.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_linear.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof1.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_tof2.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_tof.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omrageneric/factory_registry.h"
#include "omra/src/omrageneric/flush_device.h"
#include "omra/src/omrahelper/path_helper.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

namespace Strategy = ::qorv::calibration::Strategy;
using READ::Delivered;
using READ::kDelivered;
using READ::kNoValue;

// The FTMS family of the newer calibrations, which the Voxen format cannot hold either.
constexpr int kStrategyFtms15 = 11;

constexpr int32_t kDone = kDelivered;
constexpr int32_t kNothing = kNoValue;

// Stores each (id, value) under the name the definitions give the id in the list of T.
template <class T, class Store>
int32_t StoreByDefinition(const CVoxenWriteSpectrumParameter::DefinitionsPtr& definitions,
                          const std::vector<std::pair<int32_t, T>>& values, Store store) {
    // Looks the id up by value among the (name, id) entries for type T; the first match gives the
    // key. With the entries ("a", 7) and ("b", 9), the pair (9, x) is stored under "b". Missing
    // definitions end the call before any lookup, so unknown ids do not throw then. An empty list
    // of values stores nothing and reports Delivered(false).
    return Translated([&] {
        if (!definitions) return kNothing;
        const ParameterDefinitionCollectionAllTypes::List& names = definitions->Of<T>();
        bool stored = false;
        for (const auto& [id, value] : values) {
            const auto found = std::find_if(names.begin(), names.end(),
                                            [id = id](const auto& entry) { return entry.second == id; });
            // The throw comes in the middle of the list: pairs before the unknown id are already
            // stored, those after it are not.
            if (found == names.end()) {
                throw COMRAContentException(OmraError::VoxenUnknownParameterId, __FILE__, __LINE__,
                                            "Unknown Parameter Id: " + qorv::sys::formatInteger(id));
            }
            store(found->first, value);
            stored = true;
        }
        return Delivered(stored);
    });
}

// A double holds every int32_t exactly, so the conversion loses nothing.
std::vector<double> ToDoubles(const std::vector<int32_t>& values) {
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace

// ---- spectrum parameter: values ----

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<std::string>>>& values) {
    // An existing list under the same name is replaced as a whole, not extended; the same holds
    // for the other list overloads.
    return StoreByDefinition(
        m_definitions, values,
        [&](const std::string& key, const std::vector<std::string>& v) { m_textLists[key] = v; });
}

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<double>>>& values) {
    return StoreByDefinition(
        m_definitions, values,
        [&](const std::string& key, const std::vector<double>& v) { m_numberLists[key] = v; });
}

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::vector<int32_t>>>& values) {
    // Integer lists share m_numberLists with the double lists, although their ids are looked up
    // among the integer-list definitions. If both kinds define the same name, the later call wins.
    return StoreByDefinition(
        m_definitions, values,
        [&](const std::string& key, const std::vector<int32_t>& v) { m_numberLists[key] = ToDoubles(v); });
}

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, std::string>>& values) {
    // m_texts also holds the identity texts that SetSpectrumGuid writes, so a definition with one
    // of those names would overwrite that text.
    return StoreByDefinition(m_definitions, values,
                             [&](const std::string& key, const std::string& v) { m_texts[key] = v; });
}

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, double>>& values) {
    return StoreByDefinition(m_definitions, values,
                             [&](const std::string& key, double v) { m_numbers[key] = v; });
}

int32_t CVoxenWriteSpectrumParameter::SetParameterValues(
    const std::vector<std::pair<int32_t, int32_t>>& values) {
    // Single integers join the doubles in m_numbers, which the polarity, mode and parent-mass
    // setters below write as well. For one key the last call decides.
    return StoreByDefinition(m_definitions, values, [&](const std::string& key, int32_t v) {
        m_numbers[key] = static_cast<double>(v);
    });
}

// ---- spectrum parameter: identity, calibration, codes ----

int32_t CVoxenWriteSpectrumParameter::SetSpectrumGuid(const WRITE::CGuid& spectrumGuid) {
    // Keeps the GUID in two forms: the member, which Accept tests for nil, and the text among the
    // parameters. Only an acquired spectrum also gets the text as its raw id, because there the
    // spectrum is itself the raw one.
    return Translated([&] {
        const std::string text = spectrumGuid.ToString();
        m_spectrumGuid = spectrumGuid;
        m_texts[kKeyId] = text;
        if (m_kind == kVoxenSpectrumAcquired) m_texts[kKeyIdRaw] = text;
        return kDone;
    });
}

int32_t CVoxenWriteSpectrumParameter::SetCalibrationTransformator(
    const WRITE::CalibrationTransformatorPtr& transformator) {
    // Works in three steps: refuse what cannot be written, gather the serialized text and the
    // constants in locals, then assign the members together. An exception while gathering
    // therefore leaves the previous calibration whole.
    return Translated([&] {
        if (!transformator) return kNothing;
        const int strategy = transformator->GetCalibrationStrategy();
        // Refused before anything is taken over, so the record keeps its previous calibration.
        if (strategy == Strategy::FTMS || strategy == kStrategyFtms15) {
            throw COMRACalibrationException(OmraError::VoxenIcrNotWritable, __FILE__, __LINE__,
                                            "writing ICR/FTMS voxen data is not supported", strategy);
        }
        std::string text;
        GetTransformatorSerializationFactory()->SerializeToString(transformator, text);

        // The copies start from the constants held so far, so whatever the new transformator does
        // not supply keeps its earlier value.
        LinearConstants linear = m_linearConstants;
        TofConstants tof = m_tofConstants;
        if (strategy == Strategy::Linear) {
            const auto constants =
                std::dynamic_pointer_cast<qorv::calibration::ICalibrationConstantsFunctionalLinear>(
                    transformator->GetFunctionalConstants());
            // C0 and C1 are taken only if the functional constants have the linear interface;
            // otherwise the earlier pair stays.
            if (constants) linear = {constants->GetC0(), constants->GetC1()};
        } else if (strategy != Strategy::PSD && strategy != Strategy::Vorm && strategy != Strategy::Vorm2) {
            const auto physical =
                std::dynamic_pointer_cast<qorv::calibration::ICalibrationConstantsPhysicalTOF>(
                    transformator->GetPhysicalConstants());
            if (physical) {
                // Slots 0 and 1 come from the physical constants, slots 2 to 4 from the functional
                // ones. A delay of 100, a base of 0.5 and functional constants 1, 2, 3 give {100,
                // 0.5, 1, 2, 3}.
                tof[0] = physical->GetTimeDelay();
                tof[1] = physical->GetTimeBase();
                const auto functional = transformator->GetFunctionalConstants();
                // The functional constants' own strategy picks the interface to cast to, not the
                // transformator's strategy. Without functional constants the family is Undefined
                // and slots 2 to 4 keep their values.
                const int family = functional ? functional->GetCalibrationStrategy() : Strategy::Undefined;
                if (family == Strategy::TOF) {
                    const auto c =
                        std::dynamic_pointer_cast<qorv::calibration::ICalibrationConstantsFunctionalTOF1>(
                            functional);
                    if (c) tof = {tof[0], tof[1], c->GetC0(), c->GetC1(), c->GetC2()};
                } else if (family == Strategy::TOF2) {
                    const auto c =
                        std::dynamic_pointer_cast<qorv::calibration::ICalibrationConstantsFunctionalTOF2>(
                            functional);
                    if (c) tof = {tof[0], tof[1], c->GetC0(), c->GetC1(), c->GetC2()};
                }
            }
        }
        // Nothing is assigned before this point. The strategy stored here also affects the folder
        // name, since ResolveSpectrumFolder marks a linear calibration as a fast segment.
        m_calibrationText = std::move(text);
        m_calibrationStrategy = strategy;
        m_linearConstants = linear;
        m_tofConstants = tof;
        return kDone;
    });
}

int32_t CVoxenWriteSpectrumParameter::SetDoubleList(const std::vector<double>& values, double /*value*/) {
    return Translated([&] {
        // Exactly one value is accepted as the parent mass: {1000.5} is stored, while {1000.5,
        // 500.2} is logged and leaves an earlier mass in place. An empty list changes nothing and
        // is not logged.
        if (values.empty()) return kNothing;
        if (values.size() > 1) {
            LogMessage("more then one parent mass", kLogWarning);
            return kNothing;
        }
        m_numbers[kKeyParent] = values.front();
        return kDone;
    });
}

int32_t CVoxenWriteSpectrumParameter::SetTimeStamp(double /*seconds*/) { return kNothing; }

int32_t CVoxenWriteSpectrumParameter::SetKeyCode0(int32_t code) {
    return Translated([&] {
        // The stored number is the reverse of the code: 0 becomes 1.0 and 1 becomes 0.0. Any other
        // code keeps the polarity set before.
        switch (code) {
            case 0:
                m_numbers[kKeyPolari] = 1.0;
                return kDone;
            case 1:
                m_numbers[kKeyPolari] = 0.0;
                return kDone;
            default:
                LogMessage("invalid polarity", kLogWarning);
                return kNothing;
        }
    });
}

int32_t CVoxenWriteSpectrumParameter::SetKeyCode2(int32_t /*code*/) { return kNothing; }

int32_t CVoxenWriteSpectrumParameter::SetKeyCode1(int32_t code) {
    return Translated([&] {
        // The codes do not map in order: 1 and 2 give type 0, 4 gives 3, 5 gives 1 and 6 gives 2.
        // Code 3 has no case and is reported as invalid, like any other unknown code, without
        // changing the record.
        switch (code) {
            case 1:
            case 2:
                // Codes 1 and 2 share one spectrum type, so the second number tells them apart:
                // code 2 stores type 0 with 1.0, code 1 stores type 0 with 0.0. The other codes do
                // not write that second number.
                m_numbers[kKeySpType] = 0.0;
                m_numbers[kKeyAqopM] = code == 1 ? 0.0 : 1.0;
                return kDone;
            case 4:
                m_numbers[kKeySpType] = 3.0;
                return kDone;
            case 5:
                m_numbers[kKeySpType] = 1.0;
                return kDone;
            case 6:
                m_numbers[kKeySpType] = 2.0;
                return kDone;
            default:
                LogMessage("invalid acquistion mode", kLogWarning);
                return kNothing;
        }
    });
}

int32_t CVoxenWriteSpectrumParameter::SetReservedPairA(int32_t /*first*/, int32_t /*second*/) {
    return kNothing;
}
int32_t CVoxenWriteSpectrumParameter::SetReservedPairB(int32_t /*first*/, int32_t /*second*/) {
    return kNothing;
}
int32_t CVoxenWriteSpectrumParameter::SetReservedPairC(int32_t /*first*/, int32_t /*second*/) {
    return kNothing;
}

// ---- spectrum parameter: the folder and the visit ----

std::string CVoxenWriteSpectrumParameter::ResolveSpectrumFolder() const {
    std::string named;
    // An empty text counts as not named, and the folder is then composed from the parameters.
    if (FindText(kKeyCurrSpecFile, named) && !named.empty()) {
        // A relative name is resolved from the process's current folder, not from the analysis
        // folder. With the analysis "/data/run" and the current folder "/home/u", the name "spot"
        // becomes "/home/u/spot" and is refused, while "/data/run/spot" passes.
        if (!IsSpectrumFolderInside(m_analysisFolder, named)) {
            throw COMRAContentException(OmraError::VoxenSpectrumPathRefused, __FILE__, __LINE__,
                                        "initialization of spectrum path failed");
        }
        // Returns the form that was checked, so "/data/run//spot/./" is used as "/data/run/spot".
        return NormalizedSpectrumFolder(named);
    }

    // Composes the folder name from what the record knows. The buffer type and the spectrum type
    // code are passed on only when found, so otherwise the path object keeps its own state for
    // them.
    const std::unique_ptr<IVoxenPath> path = CreateVoxenPath();
    if (m_calibrationStrategy == Strategy::Linear) path->SetFastSegment();
    int spectrumTypeCode = 0;
    const bool haveSpectrumTypeCode = FindSpectrumTypeCode(spectrumTypeCode);
    // Segment 1 is the default for a record without a segment number, which is why the lookup
    // result can be ignored.
    int segment = 1;
    (void)FindInteger(kKeySegNo, segment);
    path->SetSegmentNumber(segment);
    int bufferType = 0;
    if (FindInteger(kKeyBufType, bufferType)) path->SetBufferType(bufferType);
    if (haveSpectrumTypeCode) path->SetAcquisitionMode(spectrumTypeCode);
    const std::string composed =
        NormalizedSpectrumFolder(m_analysisFolder + "/" + path->GetSpectrumDirName());
    // The composed name is a plain folder name, but the level may exist as a link.
    if (!IsSpectrumFolderInside(m_analysisFolder, composed)) {
        throw COMRAContentException(OmraError::VoxenSpectrumPathRefused, __FILE__, __LINE__,
                                    "initialization of spectrum path failed");
    }
    return composed;
}

void CVoxenWriteSpectrumParameter::ComposeSampleName() {
    std::string sample;
    // A backslash marks a name that is already composed. This keeps a second Accept on the same
    // record from appending the chip and patch again.
    if (!FindText(kKeySmpNam, sample) || sample.find('\\') != std::string::npos) return;
    std::string chip;
    std::string patch;
    // Both chip and patch are needed; if either is missing the sample name stays as given.
    if (!FindText(kKeyChipNo, chip) || !FindText(kKeyPatchNo, patch)) return;
    double experiment = 0.0;
    // The experiment number is optional, but its separator is not: sample "S1", chip "2" and patch
    // "A3" without a number give "S1\2_A3\".
    const std::string experimentText =
        FindNumber(kKeyExpNo, experiment) ? qorv::sys::formatShortest(experiment) : std::string();
    // A stored text with the maker's separator, whatever the platform's.
    m_texts[kKeySmpNam] = sample + "\\" + chip + "_" + patch + "\\" + experimentText;
}

int32_t CVoxenWriteSpectrumParameter::Accept(WRITE::FlushDevice& device) {
    return Translated([&] {
        // Resolved before anything is changed, so a refused folder throws while the record is
        // still as the caller left it.
        const std::string folder = ResolveSpectrumFolder();
        // A processed spectrum goes into a folder that may already have parameter files, so their
        // values are read into the record before the visit. An acquired spectrum skips this step.
        if (m_kind == kVoxenSpectrumProcessed) {
            std::string scalingKey;
            std::string countKey;
            std::string byteOrderKey;
            // The files are read into the texts held so far; what was read stays, also when a
            // later step fails.
            VoxenParameterMap texts;
            // Works on a copy because the reader takes a VoxenParameterMap; keepRead copies the
            // entries back into m_rawTexts and overwrites equal keys.
            for (const auto& [key, value] : m_rawTexts) texts.emplace(key, value);
            const auto keepRead = [&] {
                for (const auto& [key, value] : texts) m_rawTexts[std::string(key)] = value;
            };
            try {
                // The three key names are outputs the reader requires; they are not used further
                // here.
                CVoxenWriteSpectrum(folder, kVoxenSpectrumProcessed, 0)
                    .ReadParameterFiles(texts, scalingKey, countKey, byteOrderKey);
            } catch (...) {
                // The reader may have filled part of the map before it threw, so those entries are
                // kept before the exception goes on.
                keepRead();
                throw;
            }
            keepRead();
        }
        ComposeSampleName();
        // A caller's GUID is respected; only a nil one is replaced. Going through SetSpectrumGuid
        // keeps the member and the id texts equal, and a later Accept finds the GUID set and
        // reuses it.
        if (m_spectrumGuid.IsNil()) (void)SetSpectrumGuid(GVL::GENERIC::CGuid::Create());
        // Set before the visit, because the device is handed this record and nothing else.
        m_spectrumFolder = folder;
        device.Visit(*this);
        // Reached only when the visit returns, so an exception from the device leaves this entry
        // as it was.
        m_rawTexts[kKeyCurrSpecFile] = folder;
        return kDone;
    });
}

// ---- peak list ----

namespace {

// Takes the list's setter as a member pointer, so the text setters below share one way of turning
// its bool answer into a result code.
int32_t Forwarded(bool (CXMLPeakList::*operation)(const std::string&), CXMLPeakList& list,
                  const std::string& text) {
    return Translated([&] { return Delivered((list.*operation)(text)); });
}

}  // namespace

int32_t CVoxenWritePeakList::SetCreator(const std::string& text) {
    return Forwarded(&CXMLPeakList::SetCreator, *m_peakList, text);
}
int32_t CVoxenWritePeakList::SetDateTime(const std::string& text) {
    return Forwarded(&CXMLPeakList::SetDateTime, *m_peakList, text);
}
int32_t CVoxenWritePeakList::SetNumberOfSummedSpectra(int32_t count) {
    // The count is passed on unchecked; the list's own answer decides the result, as for the
    // parent mass and charge.
    return Translated([&] { return Delivered(m_peakList->SetNumberOfSummedSpectra(count)); });
}
int32_t CVoxenWritePeakList::SetSpectrumID(const std::string& text) {
    return Forwarded(&CXMLPeakList::SetSpectrumID, *m_peakList, text);
}
int32_t CVoxenWritePeakList::SetParentMass(double mass) {
    return Translated([&] { return Delivered(m_peakList->SetParentMass(mass)); });
}
int32_t CVoxenWritePeakList::SetParentCharge(int32_t charge) {
    return Translated([&] { return Delivered(m_peakList->SetParentCharge(charge)); });
}
int32_t CVoxenWritePeakList::SetFragmentAllFlag(int32_t flag) {
    // Any nonzero flag counts as true, so 1, 2 and -1 have the same effect.
    return Translated([&] { return Delivered(m_peakList->SetFragmentAllFlag(flag != 0)); });
}
int32_t CVoxenWritePeakList::SetFragmentNonFlag(int32_t flag) {
    return Translated([&] { return Delivered(m_peakList->SetFragmentNonFlag(flag != 0)); });
}
int32_t CVoxenWritePeakList::SetAllPeaks(const std::vector<std::map<std::string, double>>& peaks) {
    return Translated([&] {
        // The interface gives plain maps, but the list wants CAttribMap, so each peak is converted
        // first. The order of the peaks is kept, and an empty vector is passed on as an empty
        // list, leaving the answer to SetAllPeaks.
        std::vector<CAttribMap<double>> converted;
        converted.reserve(peaks.size());
        for (const auto& peak : peaks) converted.emplace_back(peak);
        return Delivered(m_peakList->SetAllPeaks(converted));
    });
}
int32_t CVoxenWritePeakList::Accept(WRITE::FlushDevice& device) {
    // The device must already have its peak-list path, since none is passed here;
    // CVoxenWriteProcessedData::AddPeakList sets it just before. That caller takes any result but
    // done as a list not written and then delivers no GUID.
    return Translated([&] { return Delivered(device.Visit(*this)); });
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
