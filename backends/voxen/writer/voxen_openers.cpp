/*
 * Connects the Voxen readers and writers to the core's read and write factory registries. Each
 * half registers an opener and then a creator inside one try block, and turns standard exceptions
 * into a false result, so start-up code has just a return value to test.
 */
#include "backends/voxen/writer/voxen_openers.h"

#include <exception>

#include "backends/voxen/frontend/voxen_read_acquisition_data.h"
#include "backends/voxen/frontend/voxen_read_processed_data.h"
#include "backends/voxen/writer/voxen_write_acquisition_data.h"
#include "backends/voxen/writer/voxen_write_processed_data.h"
#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {

bool RegisterVoxenOpeners() {
    // The && stops at the first failure: when the acquired half returns false, the processed half
    // is not attempted.
    return RegisterVoxenAcquiredDataOpeners() && RegisterVoxenProcessedDataOpeners();
}

bool RegisterVoxenAcquiredDataOpeners() {
    try {
        (void)GetReadFactoryRegistry().RegisterAcquiredDataOpener(
            [](const std::string& path) { return VOXEN::OpenVoxenAcquiredData(path); },
            DataFormatId::VoxenFolder);
        (void)GetWriteFactoryRegistry().RegisterAcquiredDataCreator(
            &VOXEN::CVoxenWriteAcquisitionData::Create, DataFormatId::VoxenFolder);
        return true;
    } catch (const std::exception&) {
        // Nothing is taken back here: if the creator's registration threw, the opener registered
        // just before it stays in the read registry.
        return false;
    }
}

bool RegisterVoxenProcessedDataOpeners() {
    try {
        (void)GetReadFactoryRegistry().RegisterProcessedDataOpener(
            [](const std::string& path) { return VOXEN::OpenVoxenProcessedData(path); },
            DataFormatId::VoxenFolder);
        (void)GetWriteFactoryRegistry().RegisterProcessedDataCreator(&VOXEN::CVoxenWriteProcessedData::Create,
                                                                     DataFormatId::VoxenFolder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace OMRA
}  // namespace QORV
