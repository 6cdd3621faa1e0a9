#pragma once
// Points the Voxen back end's definition tables at a folder for one scope:
//
//   ScopedVoxenDefinitionsFolder tables(LMV_VOXEN_TABLES_DIR);
//   auto definitions = VoxenParameterDefinitions::Create(1);
//
// The folder set before is restored at scope end. The process-wide definitions cache is emptied
// on entry and at scope end, so no definitions read from another folder are handed out.

#include <string>

#include "backends/voxen/frontend/voxen_parameter_definitions.h"
#include "backends/voxen/frontend/voxen_read_analysis.h"

namespace lumivane {
namespace test {

class ScopedVoxenDefinitionsFolder {
public:
    explicit ScopedVoxenDefinitionsFolder(const std::string& folder)
        : m_previous(QORV::OMRA::VOXEN::GetVoxenDefinitionsFolder()) {
        QORV::OMRA::VOXEN::SetVoxenDefinitionsFolder(folder);
        QORV::OMRA::VOXEN::VoxenParameterDefinitionsCache::Instance().Clear();
    }
    ScopedVoxenDefinitionsFolder(const ScopedVoxenDefinitionsFolder&) = delete;
    ScopedVoxenDefinitionsFolder& operator=(const ScopedVoxenDefinitionsFolder&) = delete;
    ~ScopedVoxenDefinitionsFolder() {
        QORV::OMRA::VOXEN::SetVoxenDefinitionsFolder(m_previous);
        QORV::OMRA::VOXEN::VoxenParameterDefinitionsCache::Instance().Clear();
    }

private:
    std::string m_previous;
};

}  // namespace test
}  // namespace lumivane
