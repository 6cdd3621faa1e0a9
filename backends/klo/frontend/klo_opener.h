#pragma once
// The KLO back end's way into the data-access core: the opener registered under format 256.

#include <memory>
#include <string>

#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {

/// Registers the KLO read opener under format 256 in the read registry (an opener registered
/// there before stays). True unless the registration threw. Called by the converting process's
/// start-up, never from a static initialiser, so a program may register its own opener first.
bool RegisterKloOpener();

namespace KLO {

/// Opens the KLO analysis at `path`: its folder, or the container file in it. A missing path
/// is COMRAFileException 120 (the container cache is not touched); the reader's and the
/// container's failures come translated (TranslateKloException).
std::shared_ptr<const READ::IAcquiredData> OpenKloAnalysis(const std::string& path);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
