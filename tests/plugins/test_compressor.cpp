// Compression plug-ins for the tests, one source built in several variants (see
// tests/CMakeLists.txt). The tests copy a built variant into a temporary folder under a plug-in
// file name ("compressor_" + GUID + ".so") and load it through the compressor registry.
//
//   LMV_TEST_COMPRESSOR_VARIANT_ZLIB         every export; zlib over the raw values, headed by
//                                            the element count (4 bytes, little-endian)
//   LMV_TEST_COMPRESSOR_VARIANT_MINIMAL      Create, Delete and an Int32 compressor that always
//                                            fails; no texts, no last error, no decompressors
//   LMV_TEST_COMPRESSOR_VARIANT_NO_DELETE    everything except QOrvCompressor_Delete
//   LMV_TEST_COMPRESSOR_VARIANT_NULL_CREATE  QOrvCompressor_Create returns 0

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "omra/src/omracompression/compressor_plugin_api.h"

// C linkage keeps the names unmangled so they can be looked up by plain text, and default
// visibility exports them even when the build hides symbols.
#define LMV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#if defined(LMV_TEST_COMPRESSOR_VARIANT_ZLIB)
const char* const kGuid = "5f0c2a8e-3b1d-4c7e-9a64-2d8b1e7f3c90";
#define LMV_HAS_TEXTS 1
#define LMV_HAS_DELETE 1
#define LMV_HAS_CODECS 1
#elif defined(LMV_TEST_COMPRESSOR_VARIANT_NO_DELETE)
const char* const kGuid = "a1b2c3d4-0000-4000-8000-000000000001";
#define LMV_HAS_TEXTS 1
#define LMV_HAS_CODECS 1
#elif defined(LMV_TEST_COMPRESSOR_VARIANT_NULL_CREATE)
const char* const kGuid = "a1b2c3d4-0000-4000-8000-000000000002";
#define LMV_HAS_TEXTS 1
#define LMV_HAS_DELETE 1
#define LMV_HAS_CODECS 1
// Only Create changes with this flag; the other exports are built as usual.
#define LMV_CREATE_FAILS 1
#elif defined(LMV_TEST_COMPRESSOR_VARIANT_MINIMAL)
#define LMV_HAS_DELETE 1
#else
#error "no test compressor variant chosen"
#endif

// What one handle owns: the buffers it hands out stay valid until its next call.
struct State {
    // Compression writes to bytes and decompression to values, so the two directions do not share
    // a buffer.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> values;
    // Set on failure and not cleared by a later success, so it holds the latest failure of this
    // handle, or is empty if there was none.
    std::string lastError;
};

// Guards both g_states and g_nextHandle. The codecs hold it for the whole call, so calls on
// different handles also run one after another.
std::mutex g_mutex;
// Map nodes stay in place when other handles are added or erased, so buffers handed out for one
// handle survive changes to the rest.
std::map<QOrvCompressorHandle, State> g_states;
// Starts at 1 because 0 is what a failed Create returns.
[[maybe_unused]] QOrvCompressorHandle g_nextHandle = 1;

// Does not lock: the caller must hold g_mutex for as long as it uses the returned pointer. Gives
// null for a handle that was never created or has been deleted.
[[maybe_unused]] State* Find(QOrvCompressorHandle handle) {
    const auto found = g_states.find(handle);
    return found == g_states.end() ? nullptr : &found->second;
}

#if defined(LMV_HAS_CODECS)
// 67,108,864 bytes of raw values, which is 16,777,216 elements of 4 bytes or 8,388,608 of 8 bytes.
// Exactly that much is still accepted.
constexpr uint32_t kMaxValueBytes = 64u << 20;

// Packs the values into the handle's bytes buffer and returns a pointer into it, so the caller
// must copy the result before compressing again or deleting the handle. An unknown handle fails
// without a message, as there is no State to keep one. A null values pointer is allowed when count
// is 0.
bool CompressRaw(QOrvCompressorHandle handle, const void* values, uint32_t count, std::size_t elementSize,
                 const uint8_t** bytes, uint32_t* byteCount) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* state = Find(handle);
    if (state == nullptr) return false;
    const uLong rawSize = static_cast<uLong>(count) * elementSize;
    if (rawSize > kMaxValueBytes || (count > 0 && values == nullptr)) {
        state->lastError = "test compressor: invalid input";
        return false;
    }
    // Enough room for the worst case. The variable goes into compress2 as capacity and comes back
    // as the length really written.
    uLongf packedSize = compressBound(rawSize);
    state->bytes.assign(4 + packedSize, 0);
    // Shifting makes the header independent of the host's byte order: a count of 258 is stored as
    // 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) state->bytes[i] = static_cast<uint8_t>(count >> (8 * i));
    const int status = compress2(state->bytes.data() + 4, &packedSize, static_cast<const Bytef*>(values),
                                 rawSize, Z_BEST_SPEED);
    if (status != Z_OK) {
        state->lastError =
            std::string("test compressor: zlib compress2 failed with ") + std::to_string(status);
        return false;
    }
    // Cuts off the unused worst-case space; the pointer and size are taken only afterwards.
    state->bytes.resize(4 + packedSize);
    *bytes = state->bytes.data();
    *byteCount = static_cast<uint32_t>(state->bytes.size());
    return true;
}

bool DecompressRaw(QOrvCompressorHandle handle, const uint8_t* bytes, uint32_t byteCount,
                   std::size_t elementSize, const void** values, uint32_t* count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* state = Find(handle);
    if (state == nullptr) return false;
    // Also keeps byteCount - 4 below from wrapping around, since it is unsigned.
    if (bytes == nullptr || byteCount < 4) {
        state->lastError = "test compressor: no element count";
        return false;
    }
    uint32_t elements = 0;
    // The cast comes before the shift because a plain byte would be promoted to int, where a shift
    // by 24 can reach the sign bit.
    for (int i = 0; i < 4; ++i) elements |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    const uLong rawSize = static_cast<uLong>(elements) * elementSize;
    // The count comes from the input, so it is checked before any memory is sized by it.
    if (rawSize > kMaxValueBytes) {
        state->lastError = "test compressor: element count too large";
        return false;
    }
    state->values.assign(rawSize, 0);
    uLongf unpackedSize = rawSize;
    const int status = uncompress(state->values.data(), &unpackedSize, bytes + 4, byteCount - 4);
    // A stream shorter than announced still ends with Z_OK, so the length is compared too: a
    // header of 3 four-byte elements needs 12 bytes, and a stream that unpacks to 8 is refused.
    if (status != Z_OK || unpackedSize != rawSize) {
        state->lastError =
            std::string("test compressor: zlib uncompress failed with ") + std::to_string(status);
        return false;
    }
    *values = state->values.data();
    *count = elements;
    return true;
}
#endif

}  // namespace

LMV_EXPORT QOrvCompressorHandle QOrvCompressor_Create(void) {
#if defined(LMV_CREATE_FAILS)
    return 0;
#else
    std::lock_guard<std::mutex> lock(g_mutex);
    const QOrvCompressorHandle handle = g_nextHandle++;
    // Indexing inserts an empty State; without it Find would not know the new handle.
    g_states[handle];
    return handle;
#endif
}

#if defined(LMV_HAS_DELETE)
// Frees the handle's buffers, so pointers obtained through it end here. An unknown handle is
// ignored.
LMV_EXPORT void QOrvCompressor_Delete(QOrvCompressorHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_states.erase(handle);
}
#endif

#if defined(LMV_HAS_TEXTS)
LMV_EXPORT const char* QOrvCompressor_GetGUID(void) { return kGuid; }

LMV_EXPORT const char* QOrvCompressor_Description(void) { return "zlib test compressor"; }

// The text belongs to the handle: a later failure or a Delete can invalidate the pointer.
LMV_EXPORT const char* QOrvCompressor_GetLastError(QOrvCompressorHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* state = Find(handle);
    return state == nullptr ? nullptr : state->lastError.c_str();
}
#endif

#if defined(LMV_HAS_CODECS)
// Defines the compress and decompress exports for one type; only sizeof(Type) reaches the shared
// code. The raw pointer is needed because a const Type** does not convert to const void**, and the
// caller's values pointer is set only on success.
#define LMV_DEFINE_CODEC(Name, Type)                                                                \
    LMV_EXPORT QOrvCompressorResult QOrvCompressor_Compress##Name(                                  \
        QOrvCompressorHandle handle, const Type* values, uint32_t count, const uint8_t** bytes,     \
        uint32_t* byteCount) {                                                                      \
        return CompressRaw(handle, values, count, sizeof(Type), bytes, byteCount) ? 1 : 0;          \
    }                                                                                               \
    LMV_EXPORT QOrvCompressorResult QOrvCompressor_Decompress##Name(                                \
        QOrvCompressorHandle handle, const uint8_t* bytes, uint32_t byteCount, const Type** values, \
        uint32_t* count) {                                                                          \
        const void* raw = nullptr;                                                                  \
        if (!DecompressRaw(handle, bytes, byteCount, sizeof(Type), &raw, count)) return 0;          \
        *values = static_cast<const Type*>(raw);                                                    \
        return 1;                                                                                   \
    }

// The element type is not stored in the data. Three Int32 values read back as Real64 fail, since
// 24 bytes are expected and 12 arrive, but a type of equal size would be accepted.
LMV_DEFINE_CODEC(Int32, int32_t)
LMV_DEFINE_CODEC(UInt32, uint32_t)
LMV_DEFINE_CODEC(Int64, int64_t)
LMV_DEFINE_CODEC(Real32, float)
LMV_DEFINE_CODEC(Real64, double)
#else
LMV_EXPORT QOrvCompressorResult QOrvCompressor_CompressInt32(QOrvCompressorHandle, const int32_t*, uint32_t,
                                                             const uint8_t**, uint32_t*) {
    return 0;
}
#endif

// The exports match the contract the loader calls them through.
#include <type_traits>
static_assert(std::is_same_v<decltype(&QOrvCompressor_Create), QOrvCompressor_CreateFunction>);
#if defined(LMV_HAS_CODECS)
// One compressor and one decompressor are compared, and the macro gives the other types the same
// shape. A differing signature stops the build instead of surfacing at a call.
static_assert(
    std::is_same_v<decltype(&QOrvCompressor_CompressReal64), QOrvCompressor_CompressReal64Function>);
static_assert(
    std::is_same_v<decltype(&QOrvCompressor_DecompressInt64), QOrvCompressor_DecompressInt64Function>);
#endif
