/*
 * Turns a read or seek that the bounded cursor refuses into a BinaryFailure with code
 * out_of_bounds; the cursor does the bounds arithmetic.
 */
#include "foundation/binaryio/src/lib/heap_binary.h"

#include <boost/format.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/binaryio/src/lib/stream_error.h"

namespace qorv {
namespace binaryio {

void IHeapBinary::throwOutOfBounds(uint64_t count) const {
    // Size and position come from the cursor here, so the text is right only while the refused
    // request has not moved it.
    BOOST_THROW_EXCEPTION(BinaryFailure(
        boost::str(boost::format("Trying to read %1% bytes from buffer of size %2% at offset %3%") % count %
                   m_cursor.Size() % m_cursor.Position()),
        stream_error::out_of_bounds));
}

void IHeapBinary::doSetReadPos(origin::type from, int64_t offset) {
    if (m_cursor.Seek(from, offset) == QORV::GVL::GENERIC::SeekOutcome::OutOfRange) {
        BOOST_THROW_EXCEPTION(BinaryFailure("Read position", stream_error::out_of_bounds));
    }
}

}  // namespace binaryio
}  // namespace qorv
