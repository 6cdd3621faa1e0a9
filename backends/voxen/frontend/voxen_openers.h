#pragma once
// The Voxen back end's way into the data-access core.

namespace QORV {
namespace OMRA {

/// Registers the Voxen acquired-data and processed-data openers under format 1; true only when
/// both registrations succeed. The Voxen reader is not built yet, so nothing is registered and
/// the result is false.
bool RegisterVoxenOpeners();

}  // namespace OMRA
}  // namespace QORV
