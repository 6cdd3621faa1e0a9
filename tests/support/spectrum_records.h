#pragma once
// The spectrum records a test or benchmark hands a writer without running the main export.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/engine/export_job.h"
#include "omra/src/omradef/read_interfaces.h"

namespace lumivane {
namespace test {

/// A record of `spectrum` under analysis index `number`, as the main export keeps it: with a
/// condition value of 0, no precursors from quick information and the flags of both kinds.
inline QORV::LMV::SpectrumRecord MakeSpectrumRecord(
    std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum> spectrum, int32_t number) {
    QORV::LMV::SpectrumRecord record;
    record.spectrum = std::move(spectrum);
    record.number = number;
    record.hasConditionValue = true;
    record.hasDataFlags = true;
    record.dataFlags = 3;
    return record;
}

/// The records of every spectrum of `analysis`, numbered by their position in its list.
inline std::vector<QORV::LMV::SpectrumRecord> RecordsOf(const QORV::OMRA::READ::IAcquiredData& analysis) {
    std::vector<std::shared_ptr<const QORV::OMRA::READ::IMSSpectrum>> spectra;
    static_cast<void>(analysis.GetSpectra(spectra));
    std::vector<QORV::LMV::SpectrumRecord> records;
    records.reserve(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i)
        records.push_back(MakeSpectrumRecord(std::move(spectra[i]), static_cast<int32_t>(i)));
    return records;
}

}  // namespace test
}  // namespace lumivane
