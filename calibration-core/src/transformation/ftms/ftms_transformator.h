#pragma once
// What the FTMS transformators share beyond the template: the raw-mode access, the clamped
// frequency axis, the hook that carries the functional constants' modes into the physical
// constants, the legacy block, its type and the printed form.
//
// The raw value is a frequency, f = (clamp(index) + indexOffset) * a1 + a0 with a0 and a1 from the
// FTMS physical constants (a1 is negative: the points run from the high end of the band); every
// index is clamped to [0, N - 1], N the point count.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_functional_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_constants_physical_ftms.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_ftms.h"
#include "calibration-core/src/legacycalibration/serialization/calib_blob_write_access.h"
#include "calibration-core/src/legacycalibration/serialization/legacy_calibration_blocks.h"
#include "calibration-core/src/transformation/conversion/cco_conversion_util.h"
#include "calibration-core/src/transformation/policies/constants_setting_policies.h"
#include "calibration-core/src/transformation/policies/ftms_index_checker.h"
#include "calibration-core/src/transformation/policies/raw_index_policies.h"
#include "calibration-core/src/transformation/transformator.h"
#include "foundation/diagnostics/throw_with_trace.h"

namespace qorv {
namespace calibration {
namespace Transformation {

using FTMSIndexPolicy = IndexCheck<RILinear, FTMSIndexChecker>;

template <class Concrete, class RawMass, class FunctionalView>
class FTMSTransformator
    : public virtual ICalibrationTransformatorFTMS,
      public Transformator<Concrete, RawMass, FTMSIndexPolicy, ConstantsSettingAdjustForFTMS> {
public:
    static constexpr const char* kSerializationPrefix = "V3.0CICRCalibrationConstants";

    int GetFTMSRawMode() const override { return RequireFTMSFunctional("GetFTMSRawMode").GetFtmsRawMode(); }
    /// Changes the functional constants' raw mode only: the physical constants and the axis follow
    /// when constants are set again.
    void SetFTMSRawMode(const int& mode) override {
        RequireFTMSFunctional("SetFTMSRawMode").SetFtmsRawMode(mode);
    }

    /// 257; 258 when the functional constants ask for the alternate legacy type.
    std::uint16_t GetLegacyCalibrationType() const override {
        return RequireFTMSFunctional("GetLegacyCalibrationType").IsAlternateLegacyType()
                   ? nrxlegacy::CALIBRATION::kLegacyTypeFTMSAlternate
                   : nrxlegacy::CALIBRATION::kLegacyTypeFTMS;
    }

    std::string ToString() const override {
        return this->template Describe<FunctionalView, ICalibrationConstantsPhysicalFTMS>(
            this->GetSerializationPrefix());
    }

protected:
    using Base = Transformator<Concrete, RawMass, FTMSIndexPolicy, ConstantsSettingAdjustForFTMS>;

    FTMSTransformator(ICalibrationConstantsFunctionalPtr functional,
                      ICalibrationConstantsPhysicalPtr physical)
        : Base(std::move(functional), std::move(physical)) {}
    FTMSTransformator(const FTMSTransformator& other) : Base(other) {}

    /// Appends the 56-byte FTMS block (no type header).
    void AppendBlock(std::vector<unsigned char>& blob) const {
        nrxlegacy::CALIBRATION::FTMSCalibrationBlock block;
        CCOConversionUtil::MapCCO2KVF(
            block, std::dynamic_pointer_cast<const ICalibrationTransformatorFTMS>(this->shared_from_this()));
        const auto bytes = block.ToBytes();
        nrxlegacy::CALIBRATION::CalibBlobWriteAccess access(blob);
        nrxlegacy::CALIBRATION::CalibratorUtil::WriteAndThrow(access, bytes.data(), bytes.size());
    }

    /// The held functional constants as FTMS ones; missing or other constants raise
    /// std::invalid_argument naming `operation`.
    ICalibrationConstantsFunctionalFTMS& RequireFTMSFunctional(const char* operation) const {
        auto* ftms =
            dynamic_cast<ICalibrationConstantsFunctionalFTMS*>(this->HeldFunctionalConstants().get());
        if (!ftms) {
            ThrowNotFTMS(operation, "functional");
        }
        return *ftms;
    }
    /// The held physical constants as FTMS ones, or std::invalid_argument naming `operation`.
    ICalibrationConstantsPhysicalFTMS& RequireFTMSPhysical(const char* operation) const {
        auto* ftms = dynamic_cast<ICalibrationConstantsPhysicalFTMS*>(this->HeldPhysicalConstants().get());
        if (!ftms) {
            ThrowNotFTMS(operation, "physical");
        }
        return *ftms;
    }

private:
    [[noreturn]] static void ThrowNotFTMS(const char* operation, const char* kind) {
        QORV_THROW_WITH_TRACE(std::invalid_argument(std::string(Concrete::kClassName) + "::" + operation +
                                                    ": the transformator holds no FTMS " + kind +
                                                    " constants."));
    }
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
