#pragma once
// Helpers of the tests that write Voxen spectra through the data-access write interfaces: the
// parameter definitions a caller hands over, values given by parameter name, transformators.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory.h"
#include "omra/src/omradef/parameter_definition_entry.h"
#include "omra/src/omradef/write_interfaces.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace lumivane {
namespace test {

namespace OmraWrite = ::QORV::OMRA::WRITE;

/// The definitions of one kind of spectrum from the shipped table (a ScopedVoxenDefinitionsFolder
/// must point at it): 1 TOF, 5 FAST pasted, 6 Vorm.
inline OmraWrite::ParameterDefinitionMap ShippedDefinitions(int spectrumTypeCode) {
    OmraWrite::ParameterDefinitionMap definitions;
    QORV::OMRA::VOXEN::VoxenParameterDefinitions::Create(spectrumTypeCode)
        ->GetParameterDefinitionsAlt(definitions);
    return definitions;
}

/// The definition named `name`; a test failure when there is none.
inline std::shared_ptr<const QORV::OMRA::IParameterDefinitionEntry> DefinitionNamed(
    const OmraWrite::ParameterDefinitionMap& definitions, const std::string& name) {
    for (const auto& [id, entry] : definitions) {
        if (entry && entry->GetName() == name) return entry;
    }
    ADD_FAILURE() << "no definition named " << name;
    return nullptr;
}

inline int32_t DefinitionId(const OmraWrite::ParameterDefinitionMap& definitions, const std::string& name) {
    const auto entry = DefinitionNamed(definitions, name);
    return entry ? entry->GetId() : -1;
}

/// Gives `value` to the parameter `name` as the value type its definition has (int, double or
/// text); the answer of SetParameterValues.
inline int32_t SetNumberByName(OmraWrite::IMSSpectrumParameter& parameter,
                               const OmraWrite::ParameterDefinitionMap& definitions, const std::string& name,
                               double value) {
    const auto entry = DefinitionNamed(definitions, name);
    if (!entry) return -1;
    if (entry->GetValueType() == QORV::OMRA::ParameterValueTypeInt32) {
        return parameter.SetParameterValues(
            std::vector<std::pair<int32_t, int32_t>>{{entry->GetId(), static_cast<int32_t>(value)}});
    }
    EXPECT_EQ(entry->GetValueType(), QORV::OMRA::ParameterValueTypeReal64) << name;
    return parameter.SetParameterValues(std::vector<std::pair<int32_t, double>>{{entry->GetId(), value}});
}

inline int32_t SetTextByName(OmraWrite::IMSSpectrumParameter& parameter,
                             const OmraWrite::ParameterDefinitionMap& definitions, const std::string& name,
                             const std::string& text) {
    return parameter.SetParameterValues(
        std::vector<std::pair<int32_t, std::string>>{{DefinitionId(definitions, name), text}});
}

inline OmraWrite::CalibrationTransformatorPtr TofTransformator() {
    // Delay, time base, then the functional constants c0, c1, c2 of a reflector TOF.
    return QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorTof(
        20000.0, 0.5, 150.0, 2.0e6, 0.0);
}

inline OmraWrite::CalibrationTransformatorPtr LinearTransformator(double firstMass, double step) {
    return QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorLinear(
        firstMass, step);
}

/// A Vorm calibration (strategy 7) of the parent mass 2000 whose flight times 1000 to 5500 are
/// the indices 990 to 5490.
inline OmraWrite::CalibrationTransformatorPtr VormTransformator() {
    return QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorVorm(
        10.0, 1.0, 0.0, 1.0, 0.0, 2000.0, 10.0, {0.0, 0.0, 1e-4}, 2000.0, 1000.0, 5500.0, 0, 0);
}

inline OmraWrite::CalibrationTransformatorPtr IcrTransformator() {
    return QORV::OMRA::GetCompatibilityTransformatorSerializationFactory()->createTransformatorIcr(
        4096, 1, 0, true, 100.0, 50.0, 0.5, 1e8, 1e6);
}

/// Every path below `folder` (itself included), for comparing what a step left behind.
inline std::set<std::string> TreeListing(const std::filesystem::path& folder) {
    std::set<std::string> paths{folder.string()};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        paths.insert(entry.path().string());
    }
    return paths;
}

}  // namespace test
}  // namespace lumivane
