#include "omra/src/omrageneric/flush_device.h"

namespace QORV {
namespace OMRA {
namespace WRITE {

// Every visit of the base ignores its object.

bool FlushDevice::Visit(const VOXEN::CVoxenWritePeakList&) { return false; }
void FlushDevice::Visit(const VOXEN::CVoxenWriteSpectrumData&) {}
void FlushDevice::Visit(const VOXEN::CVoxenWriteSpectrumParameter&) {}
void FlushDevice::Visit(const KVF::CKvfWriteSpectrumLineData&) {}
void FlushDevice::Visit(const KVF::CKvfWriteSpectrumRawData&) {}
void FlushDevice::Visit(const KVF::CKvfWriteSpectrumParameter&) {}
void FlushDevice::Visit(const KVF::CKvfWriteSegment&) {}
void FlushDevice::Visit(const KVF::CKvfWriteAcqDataMetaInfo&) {}

FlushDevice::~FlushDevice() = default;

}  // namespace WRITE
}  // namespace OMRA
}  // namespace QORV
