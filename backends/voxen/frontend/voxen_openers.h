#pragma once
// The Voxen back end's way into the data-access core: its openers under format 1.
//
// The converting process registers them once at start-up (InitializeProcess); nothing registers
// from a static initialiser, so a program may register its own opener under format 1 first
// (the registry keeps the first).

namespace QORV {
namespace OMRA {

/// Registers the acquired-data openers and, when that succeeded, the processed-data ones; true
/// when every registration succeeded. The Voxen writers are not part of the back end yet, so
/// only the readers are registered.
bool RegisterVoxenOpeners();

/// Registers OpenVoxenAcquiredData under format 1 (an opener registered there before stays).
/// False only when the registration threw.
bool RegisterVoxenAcquiredDataOpeners();

/// Registers OpenVoxenProcessedData under format 1 in the processed-data map (an opener
/// registered there before stays). False only when the registration threw.
bool RegisterVoxenProcessedDataOpeners();

}  // namespace OMRA
}  // namespace QORV
