#include "backends/kvf/container/kvf_calibration_block.h"

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_byte_sink.h"
#include "backends/kvf/container/kvf_record_format.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_factory_serialization.h"
#include "omra/src/omrageneric/factory_registry.h"

namespace QORV {
namespace OMRA {
namespace KVF {

std::shared_ptr<CalibrationBlock> MakeCalibrationBlock() {
    auto block = std::make_shared<CalibrationBlock>();
    block->identifier = MakeKvfIdentifier(RT_CALIBRATION_BLOCK);
    return block;
}

uint64_t CalibrationBlockRecordSize(const CalibrationBlock& block) {
    return kCalibrationBlockHeaderSize + uint64_t{block.blob.size()};
}

void WriteCalibrationBlock(CByteSink& sink, const CalibrationBlock& block) {
    const uint32_t size = CheckedSize32(CalibrationBlockRecordSize(block));
    CHeadBytes<kCalibrationBlockHeaderSize>()
        .Put(size)
        .Put(block.identifier)
        .Put(block.mark)
        .Put(block.reserved)
        .WriteTo(sink);
    if (!block.blob.empty()) sink.Write(block.blob.data(), size - kCalibrationBlockHeaderSize);
}

std::shared_ptr<CalibrationBlock> ParseCalibrationBlock(const RecordView& record) {
    // A declared size below the header would make the blob length wrap.
    const RecordView view = DeclaredRecord(record, RT_CALIBRATION_BLOCK, kCalibrationBlockHeaderSize,
                                           kCalibrationBlockHeaderSize);
    auto block = std::make_shared<CalibrationBlock>();
    block->size = static_cast<uint32_t>(view.size());
    block->identifier = view.Load<uint32_t>(4);
    block->mark = view.Load<uint16_t>(8);
    block->reserved = view.Load<uint16_t>(10);
    const uint64_t blobLength = view.size() - kCalibrationBlockHeaderSize;
    const uint8_t* blob = view.Bytes(kCalibrationBlockHeaderSize, blobLength);
    block->blob.assign(blob, blob + blobLength);
    return block;
}

bool CalibrationBlockFits(const RecordView& record) {
    if (record.size() <= kCalibrationBlockHeaderSize) return false;
    const uint64_t blobLength = record.size() - kCalibrationBlockHeaderSize;
    if (blobLength < 4) return false;
    const uint8_t* blob = record.Bytes(kCalibrationBlockHeaderSize, blobLength);
    // Only a block type that stores a calibration, with or without the HPC block behind it, has
    // pieces to bear the layout out: a cheap look first, as most records weighed are no blob.
    const unsigned type = blob[0] | blob[1] << 8;
    const unsigned hpc = blob[2] | blob[3] << 8;
    const bool stores = (type >= 1 && type <= 12 && type != 5) || type == 257 || type == 4097 || type == 4098;
    if (!stores || hpc > 1) return false;
    // The blob reader refuses bytes left behind its pieces and pieces that reach past its end.
    try {
        return DeserializeCalibrationBlob(std::vector<uint8_t>(blob, blob + blobLength)) != nullptr;
    } catch (...) {
        return false;
    }
}

bool CalibrationBlockFitsAsStored(const RecordView& record) {
    return record.size() >= kCalibrationBlockHeaderSize;
}

qorv::calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>& blob) {
    return GetTransformatorSerializationFactory()->DeserializeFromBlob(blob);
}

void SerializeCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                              std::vector<uint8_t>& blob) {
    GetTransformatorSerializationFactory()->SerializeToBlob(transformator, blob);
}

void SerializeReferenceCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr& transformator,
                                       const SpectrumTypeKey& key, std::vector<uint8_t>& blob) {
    // The codes of a key fit a byte each: 0 to 254 (254 any), the MS/MS level from 0.
    GetTransformatorSerializationFactory()->SerializeToBlob(
        transformator, blob, static_cast<uint8_t>(key.polarity), static_cast<uint8_t>(key.acquisitionMode),
        static_cast<uint8_t>(key.scanMode), static_cast<uint8_t>(key.msmsLevel));
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
