#pragma once
// The visitor through which a writer's objects reach the writer's output device when a spectrum
// or an analysis is flushed. A write object hands itself to the device by calling the Visit of
// its own kind (its Accept); the device decides what to write.
//
// The base visits do nothing, so a device overrides only the visits of the objects it serves
// (the Voxen writer's device the first three, the KVF writer's device the other five). A device
// that overrides some visits should bring the others into scope (`using FlushDevice::Visit;`)
// so that its own overloads do not hide them.
//
// The visited classes belong to the writer back ends; they are declared here so that this
// base does not depend on them. A unit that defines one declares it with the class key class.

#include "omra/src/omradef/write_interfaces.h"

namespace QORV {
namespace OMRA {

namespace VOXEN {
class CVoxenWritePeakList;           // peak list of a processed spectrum
class CVoxenWriteSpectrumData;       // intensities of one spectrum
class CVoxenWriteSpectrumParameter;  // parameters, calibration and folder of one spectrum
}  // namespace VOXEN

namespace KVF {
class CKvfWriteSpectrumLineData;   // line (peak) data of one spectrum
class CKvfWriteSpectrumRawData;    // profile data of one spectrum
class CKvfWriteSpectrumParameter;  // spectrum condition
class CKvfWriteSegment;            // segment condition
class CKvfWriteAcqDataMetaInfo;    // analysis meta information
}  // namespace KVF

namespace WRITE {

class FlushDevice {
public:
    FlushDevice() = default;
    FlushDevice(const FlushDevice&) = default;
    FlushDevice& operator=(const FlushDevice&) = default;

    /// Writes the peak list: true when it was written. The base writes nothing: false.
    virtual bool Visit(const VOXEN::CVoxenWritePeakList& peakList);
    virtual void Visit(const VOXEN::CVoxenWriteSpectrumData& spectrumData);
    virtual void Visit(const VOXEN::CVoxenWriteSpectrumParameter& parameter);
    virtual void Visit(const KVF::CKvfWriteSpectrumLineData& lineData);
    virtual void Visit(const KVF::CKvfWriteSpectrumRawData& rawData);
    virtual void Visit(const KVF::CKvfWriteSpectrumParameter& parameter);
    virtual void Visit(const KVF::CKvfWriteSegment& segment);
    virtual void Visit(const KVF::CKvfWriteAcqDataMetaInfo& metaInfo);
    virtual ~FlushDevice();
};

}  // namespace WRITE
}  // namespace OMRA
}  // namespace QORV
