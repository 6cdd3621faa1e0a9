/*
 * Loads a compression plug-in from a shared library and puts typed Compress and Decompress calls
 * in front of its C exports. The constructor opens the library and insists on the create and
 * delete exports and a nonzero handle; other exports are looked up when needed, and those for the
 * element types are cached by slot. The public overloads pick a slot and forward to CompressValues
 * or DecompressValues, which turn a plug-in failure into a COMRACompressionException. Compression
 * hands out the plug-in's own pointer, while decompression copies into the caller's vector.
 */
#include "omra/src/omracompression/compression_impl.h"

#include <dlfcn.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

namespace {

constexpr const char* kCreateExport = "QOrvCompressor_Create";
constexpr const char* kDeleteExport = "QOrvCompressor_Delete";
constexpr const char* kGuidExport = "QOrvCompressor_GetGUID";
constexpr const char* kDescriptionExport = "QOrvCompressor_Description";
constexpr const char* kLastErrorExport = "QOrvCompressor_GetLastError";

// Indexed by CompressionImpl::TypeSlot.
constexpr const char* kCompressExports[] = {
    "QOrvCompressor_CompressReal64", "QOrvCompressor_CompressReal32", "QOrvCompressor_CompressInt64",
    "QOrvCompressor_CompressUInt32", "QOrvCompressor_CompressInt32",
};
// Must keep the same type order as kCompressExports, because one slot number indexes both tables.
constexpr const char* kDecompressExports[] = {
    "QOrvCompressor_DecompressReal64", "QOrvCompressor_DecompressReal32", "QOrvCompressor_DecompressInt64",
    "QOrvCompressor_DecompressUInt32", "QOrvCompressor_DecompressInt32",
};

const char* const kCallFailureMessage = "Compress / Decompress";

// A null symbol stays null through the cast, which is how callers notice a missing export.
template <typename Function>
Function AsFunction(void* symbol) noexcept {
    return reinterpret_cast<Function>(symbol);
}

// For path "/p/x.so", code 2 and reason "gone" the second line reads "Loading dll /p/x.so failed
// with system error code 2: gone". A null or empty reason drops the colon and what follows.
std::string LoadFailureText(const std::string& path, int errorNumber, const char* reason) {
    std::string text = "could not load compression dll: \nLoading dll " + path +
                       " failed with system error code " + std::to_string(errorNumber);
    if (reason != nullptr && *reason != '\0') text.append(": ").append(reason);
    return text;
}

template <typename T>
using CompressFunction = QOrvCompressorResult (*)(QOrvCompressorHandle, const T*, uint32_t, const uint8_t**,
                                                  uint32_t*);
template <typename T>
using DecompressFunction = QOrvCompressorResult (*)(QOrvCompressorHandle, const uint8_t*, uint32_t, const T**,
                                                    uint32_t*);

// The cast in AsFunction would hide a wrong signature, so one compress and one decompress type are
// compared with the plug-in interface at compile time.
static_assert(std::is_same_v<CompressFunction<double>, QOrvCompressor_CompressReal64Function>);
static_assert(std::is_same_v<DecompressFunction<int32_t>, QOrvCompressor_DecompressInt32Function>);

}  // namespace

CompressionImpl::CompressionImpl(const std::string& libraryPath) {
    // The empty test must come first, since front() needs at least one character. Requiring a
    // leading slash keeps dlopen from searching the library path or depending on the working
    // directory.
    if (libraryPath.empty() || libraryPath.front() != '/') {
        throw std::runtime_error(LoadFailureText(libraryPath, EINVAL, "not an absolute path"));
    }
    // dlopen reports through dlerror and need not set errno. Clearing it keeps a stale code out of
    // the message, which may therefore state code 0.
    errno = 0;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call. RTLD_LOCAL keeps
    // the plug-in's symbols from resolving references in libraries loaded afterwards, which
    // matters as plug-ins share export names.
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Saved at once, because building the message may change errno.
        const int errorNumber = errno;
        throw std::runtime_error(LoadFailureText(libraryPath, errorNumber, ::dlerror()));
    }
    // LookUp reads the library through this member, so it has to be set before the first export is
    // requested.
    m_library = std::make_shared<GVL::WINGENERIC::DllHandle>(handle);

    const auto create = AsFunction<QOrvCompressor_CreateFunction>(LookUp(kCreateExport));
    m_delete = AsFunction<QOrvCompressor_DeleteFunction>(LookUp(kDeleteExport));
    if (create == nullptr || m_delete == nullptr) {
        bool available = false;
        // The GUID is fetched before the library is released, because GuidText calls into it. The
        // returned string is a copy and survives the reset.
        const std::string guid = GuidText(available);
        m_library.reset();
        throw std::invalid_argument("invalid compression dll (missing functions): " + guid);
    }
    m_handle = create();
    // Zero means that the plug-in made no compressor. Throwing from the constructor skips the
    // destructor, so m_delete is not called with a zero handle.
    if (m_handle == 0) {
        bool available = false;
        const std::string guid = GuidText(available);
        m_library.reset();
        throw std::invalid_argument("invalid compressor handle for: " + guid);
    }
}

CompressionImpl::~CompressionImpl() {
    // m_delete is code inside the library, so it must run before this object's reference to the
    // library is dropped.
    m_delete(m_handle);
    m_library.reset();
}

void* CompressionImpl::LookUp(const char* name) const noexcept { return ::dlsym(m_library->get(), name); }

void* CompressionImpl::Cached(void*& slot, const char* name) const noexcept {
    // Only a found export is remembered: a missing one leaves the slot null and is looked up again
    // at the next call. The slot is written without a lock.
    if (slot == nullptr) slot = LookUp(name);
    return slot;
}

// Never fails for want of a GUID: a missing export or a null text gives an empty string with
// available false. An empty text from the plug-in still counts as available.
std::string CompressionImpl::GuidText(bool& available) const {
    available = false;
    const auto function = AsFunction<QOrvCompressor_TextFunction>(LookUp(kGuidExport));
    if (function == nullptr) return std::string();
    const char* text = function();
    if (text == nullptr) return std::string();
    available = true;
    return text;
}

// Always leaves by exception, and its callers rely on that. The plug-in's own error text is passed
// on only when the GUID is available too; with either one missing, the generic call failure is
// thrown instead.
void CompressionImpl::ThrowCallFailure() const {
    bool guidAvailable = false;
    const std::string guid = GuidText(guidAvailable);
    const auto lastError = AsFunction<QOrvCompressor_GetLastErrorFunction>(LookUp(kLastErrorExport));
    const char* errorText = lastError != nullptr ? lastError(m_handle) : nullptr;
    if (guidAvailable && errorText != nullptr) {
        throw COMRACompressionException(OmraError::CompressionPluginError, __FILE__, __LINE__, errorText,
                                        guid);
    }
    throw COMRACompressionException(OmraError::CompressionCallFailed, __FILE__, __LINE__, kCallFailureMessage,
                                    guid);
}

void CompressionImpl::GetGuid(std::string& guid) const {
    const auto function = AsFunction<QOrvCompressor_TextFunction>(LookUp(kGuidExport));
    if (function == nullptr) {
        throw COMRACompressionException(OmraError::CompressionCallFailed, __FILE__, __LINE__,
                                        "CompressionImpl::GetGuid", std::string());
    }
    const char* text = function();
    // Unlike a missing export, which throws, a null text becomes an empty GUID; a std::string must
    // not be assigned from a null pointer.
    guid = text != nullptr ? text : "";
}

void CompressionImpl::GetDescription(std::string& description) const {
    const auto function = AsFunction<QOrvCompressor_TextFunction>(LookUp(kDescriptionExport));
    if (function == nullptr) {
        bool available = false;
        throw COMRACompressionException(OmraError::CompressionCallFailed, __FILE__, __LINE__,
                                        "CompressionImpl::GetDescription", GuidText(available));
    }
    const char* text = function();
    description = text != nullptr ? text : "";
}

bool CompressionImpl::Supports(DataElementType type) {
    // kTypeSlots stands for "no slot" here and is rejected below before it could index the tables.
    TypeSlot slot = kTypeSlots;
    switch (type) {
        case DataElementType::Int32:
            slot = kInt32;
            break;
        case DataElementType::UInt32:
            slot = kUInt32;
            break;
        case DataElementType::Int64:
            slot = kInt64;
            break;
        case DataElementType::Real32:
            slot = kReal32;
            break;
        case DataElementType::Real64:
            slot = kReal64;
            break;
        case DataElementType::Unknown:
            break;
    }
    if (slot == kTypeSlots) return false;
    // A type needs both directions to be supported. The lookups fill the same cache that later
    // calls use.
    return Cached(m_compress[slot], kCompressExports[slot]) != nullptr &&
           Cached(m_decompress[slot], kDecompressExports[slot]) != nullptr;
}

template <typename T>
bool CompressionImpl::CompressValues(TypeSlot slot, const T* values, uint32_t count, const uint8_t*& bytes,
                                     uint32_t& byteCount) {
    const auto function = AsFunction<CompressFunction<T>>(Cached(m_compress[slot], kCompressExports[slot]));
    const uint8_t* out = nullptr;
    uint32_t outCount = 0;
    // The order matters: the export is tested before it is called, and the outputs are examined
    // only after a nonzero result. A null buffer passes only with a count of 0.
    if (function == nullptr || function(m_handle, values, count, &out, &outCount) == 0 ||
        (out == nullptr && outCount != 0)) {
        ThrowCallFailure();
    }
    // The caller's outputs change only on success. The pointer is the plug-in's own, neither
    // copied nor freed here.
    bytes = out;
    byteCount = outCount;
    return true;
}

template <typename T>
bool CompressionImpl::DecompressValues(TypeSlot slot, const std::vector<uint8_t>& bytes,
                                       std::vector<T>& values) {
    const auto function =
        AsFunction<DecompressFunction<T>>(Cached(m_decompress[slot], kDecompressExports[slot]));
    if (function == nullptr) ThrowCallFailure();
    // Without this check the cast below would wrap: 4294967296 bytes would be passed as 0. The
    // plug-in has not been called yet, so its last error is not consulted.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        // The plug-in's byte count is 32 bits wide: such a block cannot be handed over.
        bool available = false;
        throw COMRACompressionException(OmraError::CompressionCallFailed, __FILE__, __LINE__,
                                        kCallFailureMessage, GuidText(available));
    }
    const T* out = nullptr;
    uint32_t outCount = 0;
    if (function(m_handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &out, &outCount) == 0 ||
        (out == nullptr && outCount != 0)) {
        ThrowCallFailure();
    }
    // Replaces the previous contents with a copy that does not depend on the plug-in's buffer. A
    // null buffer with count 0 empties the vector, and after a plug-in failure the vector is
    // untouched.
    values.assign(out, out + outCount);
    return true;
}

// In each overload the slot must match the element type: exports are cached as untyped pointers,
// so the compiler would not notice a mismatch.
bool CompressionImpl::Compress(const double* values, uint32_t count, const uint8_t*& bytes,
                               uint32_t& byteCount) {
    return CompressValues(kReal64, values, count, bytes, byteCount);
}
bool CompressionImpl::Compress(const float* values, uint32_t count, const uint8_t*& bytes,
                               uint32_t& byteCount) {
    return CompressValues(kReal32, values, count, bytes, byteCount);
}
bool CompressionImpl::Compress(const int64_t* values, uint32_t count, const uint8_t*& bytes,
                               uint32_t& byteCount) {
    return CompressValues(kInt64, values, count, bytes, byteCount);
}
bool CompressionImpl::Compress(const uint32_t* values, uint32_t count, const uint8_t*& bytes,
                               uint32_t& byteCount) {
    return CompressValues(kUInt32, values, count, bytes, byteCount);
}
bool CompressionImpl::Compress(const int32_t* values, uint32_t count, const uint8_t*& bytes,
                               uint32_t& byteCount) {
    return CompressValues(kInt32, values, count, bytes, byteCount);
}

bool CompressionImpl::Decompress(const std::vector<uint8_t>& bytes, std::vector<double>& values) {
    return DecompressValues(kReal64, bytes, values);
}
bool CompressionImpl::Decompress(const std::vector<uint8_t>& bytes, std::vector<float>& values) {
    return DecompressValues(kReal32, bytes, values);
}
bool CompressionImpl::Decompress(const std::vector<uint8_t>& bytes, std::vector<int64_t>& values) {
    return DecompressValues(kInt64, bytes, values);
}
bool CompressionImpl::Decompress(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& values) {
    return DecompressValues(kUInt32, bytes, values);
}
bool CompressionImpl::Decompress(const std::vector<uint8_t>& bytes, std::vector<int32_t>& values) {
    return DecompressValues(kInt32, bytes, values);
}

}  // namespace OMRA
}  // namespace QORV
