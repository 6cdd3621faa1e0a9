#include "omra/src/kvflib/kvf_calibration_block.h"

#include <cstring>

#include "omra/src/kvflib/kvf_block_io.h"
#include "omra/src/kvflib/kvf_record_format.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KVF {

std::shared_ptr<CalibrationBlock> MakeCalibrationBlock() {
    auto block = std::make_shared<CalibrationBlock>();
    block->identifier = MakeKvfIdentifier(RT_CALIBRATION_BLOCK);
    return block;
}

std::shared_ptr<CalibrationBlock> ParseCalibrationBlock(const std::vector<uint8_t>& record) {
    if (record.size() < kCalibrationBlockHeaderSize) ThrowReadingIncomplete(__FILE__, __LINE__);
    const KvfRecordHead head = ReadRecordHead(record.data());
    CheckResourceType(head, RT_CALIBRATION_BLOCK, kCalibrationBlockHeaderSize);
    // A declared size below the header would make the blob length wrap.
    if (head.size < kCalibrationBlockHeaderSize || head.size > record.size())
        ThrowReadingIncomplete(__FILE__, __LINE__);
    auto block = std::make_shared<CalibrationBlock>();
    block->size = head.size;
    std::memcpy(&block->identifier, record.data() + 4, sizeof block->identifier);
    std::memcpy(&block->mark, record.data() + 8, sizeof block->mark);
    std::memcpy(&block->reserved, record.data() + 10, sizeof block->reserved);
    block->blob.assign(record.begin() + kCalibrationBlockHeaderSize,
                       record.begin() + static_cast<std::ptrdiff_t>(head.size));
    return block;
}

// The serialization factory's blob operations are not available yet: until they are, asking
// for a stored calibration reports that no factory can serve it.
namespace {
[[noreturn]] void ThrowNoBlobFactory() {
    throw COMRAFactoryException(OmraError::FactoryNotRegistered, __FILE__, __LINE__,
                                "Factory for calibration serialization is not registered");
}
}  // namespace

qorv::calibration::ICalibrationTransformatorPtr DeserializeCalibrationBlob(const std::vector<uint8_t>&) {
    ThrowNoBlobFactory();
}

void SerializeCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr&, std::vector<uint8_t>&) {
    ThrowNoBlobFactory();
}

void SerializeReferenceCalibrationBlob(const qorv::calibration::ICalibrationTransformatorPtr&,
                                       const SpectrumTypeKey&, std::vector<uint8_t>&) {
    ThrowNoBlobFactory();
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
