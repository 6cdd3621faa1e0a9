#pragma once
// Where a KVF block's bytes go when it is written: the analysis file or a caller's device. The
// blocks lay themselves out once and hand every contiguous piece (head, text, column, payload)
// to a sink, so the file and the device receive the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "backends/kvf/container/kvf_object_factory_interface.h"
#include "foundation/gvl/src/generic/record_writer.h"
#include "omra/src/omracontainer/file_access_low_stdio.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CByteSink {
public:
    /// Writes `n` bytes; a null buffer is skipped. Throws COMRAContentException 101 "writing
    /// incomplete" when the bytes are not all taken.
    virtual void Write(const void* bytes, uint32_t n) = 0;
    virtual ~CByteSink() = default;

    /// Writes the bytes of a fixed layout or number.
    template <class T>
    void Put(const T& value) {
        Write(&value, static_cast<uint32_t>(sizeof(T)));
    }
};

/// A block head gathered field by field and handed to a sink in one piece, so that a head costs
/// one write however many fields it has. `Capacity` is the largest head it holds; a field past it
/// is a fault of the block's layout (std::logic_error).
template <std::size_t Capacity = 64>
class CHeadBytes {
public:
    CHeadBytes() noexcept
        : m_writer(m_bytes.data(), Capacity, "block head", GVL::GENERIC::ThrowRecordLayoutFault) {}
    CHeadBytes(const CHeadBytes&) = delete;
    CHeadBytes& operator=(const CHeadBytes&) = delete;

    template <class T>
    CHeadBytes& Put(const T& value) {
        m_writer.Put(value);
        return *this;
    }
    uint32_t Size() const noexcept { return static_cast<uint32_t>(m_writer.Position()); }
    void WriteTo(CByteSink& sink) const { sink.Write(m_bytes.data(), Size()); }

private:
    std::array<uint8_t, Capacity> m_bytes{};
    GVL::GENERIC::RecordWriter m_writer;
};

/// Writes at the file's position through WriteToFile.
class CFileByteSink final : public CByteSink {
public:
    explicit CFileByteSink(CONTAINER::CFileAccessLOWSTDIO& file) noexcept : m_file(file) {}
    void Write(const void* bytes, uint32_t n) override;

private:
    CONTAINER::CFileAccessLOWSTDIO& m_file;
};

/// Writes through the device's Write; a device answering false is a failed write.
class CDeviceByteSink final : public CByteSink {
public:
    explicit CDeviceByteSink(WRITE::DETAIL::WriteDeviceAdapter& device) noexcept : m_device(device) {}
    void Write(const void* bytes, uint32_t n) override;

private:
    WRITE::DETAIL::WriteDeviceAdapter& m_device;
};

/// Throws COMRAContentException 101 "writing incomplete".
[[noreturn]] void ThrowBlockWritingIncomplete(int line);

/// `size` as a 16-bit or 32-bit size field; a size that does not fit throws as
/// ThrowBlockWritingIncomplete, before anything of the block is written.
uint16_t CheckedSize16(uint64_t size);
uint32_t CheckedSize32(uint64_t size);

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
