#pragma once
// ICompressor: one loaded compression plug-in, through which scan data is compressed and
// decompressed per element type.

#include <cstdint>
#include <string>
#include <vector>

#include "omra/src/omradef/data_element_type.h"

namespace QORV {
namespace OMRA {

class ICompressor {
public:
    /// The plug-in's GUID text. Throws COMRACompressionException 1793 when the plug-in does not
    /// tell it.
    virtual void GetGuid(std::string& guid) const = 0;
    /// The plug-in's description. Throws COMRACompressionException 1793 when the plug-in does
    /// not tell it.
    virtual void GetDescription(std::string& description) const = 0;
    /// True when the plug-in both compresses and decompresses arrays of `type`; false for a
    /// code that is not an element type.
    virtual bool Supports(DataElementType type) = 0;

    /// Compresses `count` values. On success `bytes` and `byteCount` give the compressed bytes,
    /// which belong to the plug-in and stay valid until the next call on this object; the
    /// result is then true. A plug-in without this type, or one that fails, raises
    /// COMRACompressionException: 1799 with the plug-in's own error text when it gives one,
    /// 1793 "Compress / Decompress" otherwise; the compressor name is the GUID text.
    virtual bool Compress(const double* values, uint32_t count, const uint8_t*& bytes,
                          uint32_t& byteCount) = 0;
    virtual bool Compress(const float* values, uint32_t count, const uint8_t*& bytes,
                          uint32_t& byteCount) = 0;
    virtual bool Compress(const int64_t* values, uint32_t count, const uint8_t*& bytes,
                          uint32_t& byteCount) = 0;
    virtual bool Compress(const uint32_t* values, uint32_t count, const uint8_t*& bytes,
                          uint32_t& byteCount) = 0;
    virtual bool Compress(const int32_t* values, uint32_t count, const uint8_t*& bytes,
                          uint32_t& byteCount) = 0;

    /// Decompresses `bytes` into `values` (resized to the count the plug-in returns). Failures
    /// as for Compress.
    virtual bool Decompress(const std::vector<uint8_t>& bytes, std::vector<double>& values) = 0;
    virtual bool Decompress(const std::vector<uint8_t>& bytes, std::vector<float>& values) = 0;
    virtual bool Decompress(const std::vector<uint8_t>& bytes, std::vector<int64_t>& values) = 0;
    virtual bool Decompress(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& values) = 0;
    virtual bool Decompress(const std::vector<uint8_t>& bytes, std::vector<int32_t>& values) = 0;

    virtual ~ICompressor() = default;
};

}  // namespace OMRA
}  // namespace QORV
