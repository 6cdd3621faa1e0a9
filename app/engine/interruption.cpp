#include "app/engine/interruption.h"

#include "app/engine/conversion_log.h"

namespace QORV {
namespace LMV {

namespace {

volatile std::sig_atomic_t g_interruptionSignal = 0;

}  // namespace

void RequestInterruption(int signalNumber) noexcept {
    // The first signal is the reason; later ones ask again for the same stop. The front end's
    // handler blocks the other stop signals while it runs, so none comes between test and store.
    if (g_interruptionSignal == 0) g_interruptionSignal = signalNumber;
}

int InterruptionSignal() noexcept { return g_interruptionSignal; }

void ClearInterruption() noexcept { g_interruptionSignal = 0; }

void ThrowIfInterrupted() {
    if (g_interruptionSignal != 0) throw MZXMLException(kConversionInterrupted, "conversion interrupted");
}

}  // namespace LMV
}  // namespace QORV
