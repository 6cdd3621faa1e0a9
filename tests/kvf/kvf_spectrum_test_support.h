#pragma once
// Helpers of the KVF spectrum-record tests: the zlib test compressor installed in a temporary
// folder and the Linear calibration mass = 100 + 0.5 * index. (Record files and thrown
// exceptions: kvf_test_files.h and kvf_test_errors.h, which this header brings along.)

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/transformation/calibration_transformator_linear.h"
#include "foundation/gvl/src/generic/registry_helper.h"
#include "omra/src/omracompression/compressor_registry.h"
#include "tests/kvf/kvf_test_errors.h"
#include "tests/kvf/kvf_test_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace lumivane {
namespace test {

/// The GUID the zlib test compressor reports (tests/plugins/test_compressor.cpp).
inline const std::string kZlibCompressorGuid = "5f0c2a8e-3b1d-4c7e-9a64-2d8b1e7f3c90";

/// mass = c0 + c1 * raw, raw = index.
inline qorv::calibration::ICalibrationTransformatorPtr MakeLinearTransformator(double c0 = 100.0,
                                                                               double c1 = 0.5) {
    using namespace qorv::calibration;
    auto functional = Constants::CreateCalibrationConstantsFunctionalLinear();
    functional->SetC0(c0);
    functional->SetC1(c1);
    return std::make_shared<Transformation::CalibrationTransformatorLinear>(
        functional, Constants::CreateCalibrationConstantsPhysicalLinear());
}

/// A compressor registry over a folder holding the zlib test compressor, with its own registry
/// stand-in; `standard` names the plug-in as the standard compressor.
class ZlibCompressorFolder {
public:
    explicit ZlibCompressorFolder(bool standard = true) {
        m_env.Set("LUMIVANE_REGISTRY", m_registry.Path().string());
        if (standard)
            QORV::GVL::GENERIC::CRegistryHelper::SetStringValue(
                0, QORV::OMRA::CompressorRegistry::GetSettingsKeyPath(), "Standard", kZlibCompressorGuid);
        std::filesystem::copy_file(LMV_TEST_COMPRESSOR_ZLIB,
                                   m_plugins.Path() / ("compressor_" + kZlibCompressorGuid + ".so"));
        m_compressors = std::make_unique<QORV::OMRA::CompressorRegistry>(m_plugins.Path().string());
    }
    QORV::OMRA::CompressorRegistry& Registry() { return *m_compressors; }
    std::shared_ptr<QORV::OMRA::ICompressor> Compressor() {
        return m_compressors->GetCompressor(QORV::GVL::GENERIC::CGuid(kZlibCompressorGuid));
    }

private:
    ScopedEnvironment m_env;
    TempFolder m_registry;
    TempFolder m_plugins;
    std::unique_ptr<QORV::OMRA::CompressorRegistry> m_compressors;
};

}  // namespace test
}  // namespace lumivane
