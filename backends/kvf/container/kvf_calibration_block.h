#pragma once
// The calibration record of a KVF analysis (type 0x0006): a 12-byte header and a blob holding
// one serialized transformator. The meta information keeps the analysis's reference
// calibrations in such records, every spectrum condition its own calibration.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "omra/src/omrageneric/spectrum_type_key.h"

namespace QORV {
namespace OMRA {
namespace KVF {

using GVL::GENERIC::RecordView;

/// Size of the header in front of the blob.
constexpr uint32_t kCalibrationBlockHeaderSize = 12;
/// The value written into the uint16 at offset 8 (read back but not interpreted).
constexpr uint16_t kCalibrationBlockMark = 16;

struct CalibrationBlock {
    uint32_t size = 0;
    uint32_t identifier = 0;
    uint16_t mark = kCalibrationBlockMark;
    uint16_t reserved = 0;
    std::vector<uint8_t> blob;
};

/// A new block as the writers create it: size 0, its own identifier, mark 16, no blob.
std::shared_ptr<CalibrationBlock> MakeCalibrationBlock();

class CByteSink;

/// The stored size of a block: the header and the blob.
uint64_t CalibrationBlockRecordSize(const CalibrationBlock& block);
/// Writes the block: its size, then identifier, mark and reserved field as held, then the blob.
/// A blob too large for the 32-bit size throws COMRAContentException 101 "writing incomplete".
void WriteCalibrationBlock(CByteSink& sink, const CalibrationBlock& block);

/// Parses one whole record (its declared size). COMRAContentException 8 for a wrong identifier,
/// 100 "reading incomplete" for a record shorter than its header or a size past the bytes.
std::shared_ptr<CalibrationBlock> ParseCalibrationBlock(const RecordView& record);

/// Whether the record (whatever its type word) is laid out exactly as a calibration block: behind
/// its 12-byte header a blob that reads as a calibration and whose pieces end where the record's
/// size does. A blob that stores no calibration (the empty one, an unknown type) reads nothing
/// that could bear the layout out.
bool CalibrationBlockFits(const RecordView& record);
/// Whether a record whose type word names a calibration block may be one as stored: any record
/// with room for its header (its blob is read, and told, where the calibration is needed).
bool CalibrationBlockFitsAsStored(const RecordView& record);

/// A new transformator from a blob, through the registered transformator serialization
/// factory; empty for the blobs that store no calibration. The factory's exceptions pass
/// through.
qorv::calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>& blob);
/// Replaces `blob` with the plain form of `transformator` (a spectrum's calibration).
void SerializeCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                              std::vector<uint8_t>& blob);
/// Replaces `blob` with the reference form of `transformator` for the spectrum type `key`
/// (a reference calibration of the analysis).
void SerializeReferenceCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                                       const SpectrumTypeKey& key, std::vector<uint8_t>& blob);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
