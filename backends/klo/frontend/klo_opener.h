#pragma once
// The KLO back end's way into the data-access core.

namespace QORV {
namespace OMRA {

/// Registers the KLO read opener under format 256 in the read registry; false on any failure.
/// The KLO reader is not built yet, so nothing is registered and the result is false.
bool RegisterKloOpener();

}  // namespace OMRA
}  // namespace QORV
