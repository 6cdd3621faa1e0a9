#pragma once
// CompressionImpl: ICompressor over one compression plug-in loaded with dlopen
// (see compressor_plugin_api.h for the calling contract).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sysutils/src/lib/dll_handle.h"
#include "omra/src/omracompression/compressor_plugin_api.h"
#include "omra/src/omracompression/icompressor.h"

namespace QORV {
namespace OMRA {

class CompressionImpl final : public ICompressor {
public:
    /// Loads the library at the absolute path `libraryPath` and creates a compressor handle.
    /// Throws std::runtime_error "could not load compression dll: \nLoading dll <path> failed
    /// with system error code <errno>: <loader's reason>" when it cannot be loaded (a relative
    /// path is refused, so nothing is ever loaded through the current folder or a search path);
    /// std::invalid_argument "invalid compression dll (missing functions): <GUID text>" when
    /// QOrvCompressor_Create or QOrvCompressor_Delete is missing, and "invalid compressor
    /// handle for: <GUID text>" when Create returns 0 (the GUID text is empty when the library
    /// does not tell it). The library is released again in either case.
    explicit CompressionImpl(const std::string& libraryPath);
    /// Deletes the compressor handle, then releases the library.
    ~CompressionImpl() override;

    CompressionImpl(const CompressionImpl&) = delete;
    CompressionImpl& operator=(const CompressionImpl&) = delete;

    void GetGuid(std::string& guid) const override;
    void GetDescription(std::string& description) const override;
    bool Supports(DataElementType type) override;

    bool Compress(const double* values, uint32_t count, const uint8_t*& bytes, uint32_t& byteCount) override;
    bool Compress(const float* values, uint32_t count, const uint8_t*& bytes, uint32_t& byteCount) override;
    bool Compress(const int64_t* values, uint32_t count, const uint8_t*& bytes, uint32_t& byteCount) override;
    bool Compress(const uint32_t* values, uint32_t count, const uint8_t*& bytes,
                  uint32_t& byteCount) override;
    bool Compress(const int32_t* values, uint32_t count, const uint8_t*& bytes, uint32_t& byteCount) override;

    bool Decompress(const std::vector<uint8_t>& bytes, std::vector<double>& values) override;
    bool Decompress(const std::vector<uint8_t>& bytes, std::vector<float>& values) override;
    bool Decompress(const std::vector<uint8_t>& bytes, std::vector<int64_t>& values) override;
    bool Decompress(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& values) override;
    bool Decompress(const std::vector<uint8_t>& bytes, std::vector<int32_t>& values) override;

    /// Slots of the per-type export caches, in the interface's order.
    enum TypeSlot : int { kReal64, kReal32, kInt64, kUInt32, kInt32, kTypeSlots };

private:
    void* LookUp(const char* name) const noexcept;
    void* Cached(void*& slot, const char* name) const noexcept;
    /// The GUID text when the library tells it; `available` says whether it did.
    std::string GuidText(bool& available) const;
    [[noreturn]] void ThrowCallFailure() const;

    template <typename T>
    bool CompressValues(TypeSlot slot, const T* values, uint32_t count, const uint8_t*& bytes,
                        uint32_t& byteCount);
    template <typename T>
    bool DecompressValues(TypeSlot slot, const std::vector<uint8_t>& bytes, std::vector<T>& values);

    GVL::WINGENERIC::DllHandlePtr m_library;
    QOrvCompressorHandle m_handle = 0;
    QOrvCompressor_DeleteFunction m_delete = nullptr;
    mutable void* m_compress[kTypeSlots] = {};
    mutable void* m_decompress[kTypeSlots] = {};
};

}  // namespace OMRA
}  // namespace QORV
