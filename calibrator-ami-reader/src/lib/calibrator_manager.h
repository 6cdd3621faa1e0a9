#pragma once
// The calibrator managers that organizer records up to version 1.1 of Calibrator.ami may carry.
// Their contents have no use any more: they are read to step over them and discarded.
//
//   CSingleCalibratorManager  "CSingleCalibratorManager" up to 1.1: one byte array
//   CMultiCalibratorManager   "CMultiCalibratorManager" up to 1.1: u32 count, that many byte arrays

#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

class CSingleCalibratorManager {
public:
    /// Reads and drops the record; a version above 1.1 fails with CACException.
    static void Skip(binaryio::IBinaryBase& in);
};

class CMultiCalibratorManager {
public:
    /// Reads and drops the record; a version above 1.1 fails with CACException.
    static void Skip(binaryio::IBinaryBase& in);
};

}  // namespace io
}  // namespace qorv
