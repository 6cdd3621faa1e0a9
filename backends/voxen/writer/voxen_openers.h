#pragma once
// The Voxen back end's way into the data-access core: its openers and its writers' creators under
// format 1.
//
// The converting process registers them once at start-up (InitializeProcess); nothing registers
// from a static initialiser, so a program may register its own opener under format 1 first
// (the registry keeps the first).

namespace QORV {
namespace OMRA {

/// Registers the acquired-data openers and, when that succeeded, the processed-data ones; true
/// when every registration succeeded.
bool RegisterVoxenOpeners();

/// Registers OpenVoxenAcquiredData under format 1, and CVoxenWriteAcquisitionData::Create under
/// format 1 in the write registry (an opener or creator registered there before stays). False
/// only when a registration threw.
bool RegisterVoxenAcquiredDataOpeners();

/// Registers OpenVoxenProcessedData under format 1 in the processed-data map, and
/// CVoxenWriteProcessedData::Create under format 1 in the write registry (an opener or creator
/// registered there before stays). False only when a registration threw.
bool RegisterVoxenProcessedDataOpeners();

}  // namespace OMRA
}  // namespace QORV
