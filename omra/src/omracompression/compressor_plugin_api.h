#pragma once
/* The calling contract of a compression plug-in: a shared library named
 * "compressor_" + GUID text + ".so" (compared without regard to case) that exports the C
 * functions below. The loader (CompressionImpl) and the plug-ins include this header, so
 * both sides agree on every signature.
 *
 * - QOrvCompressor_Create and QOrvCompressor_Delete are required; Create returns a handle,
 *   0 on failure, and Delete releases it.
 * - QOrvCompressor_GetGUID and QOrvCompressor_Description return NUL-terminated texts;
 *   QOrvCompressor_GetLastError the text of the handle's last failure. All optional.
 * - One compress and one decompress function per element type, each optional: a type is
 *   supported when both exist. They return non-zero on success.
 * - Buffers returned through the out pointers belong to the library and stay valid until the
 *   next call with the same handle or its deletion; the caller copies what it needs and never
 *   frees them. Counts are 32-bit: elements for values, bytes for compressed data.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t QOrvCompressorHandle;
typedef int32_t QOrvCompressorResult;

typedef QOrvCompressorHandle (*QOrvCompressor_CreateFunction)(void);
typedef void (*QOrvCompressor_DeleteFunction)(QOrvCompressorHandle handle);
typedef const char* (*QOrvCompressor_TextFunction)(void);
typedef const char* (*QOrvCompressor_GetLastErrorFunction)(QOrvCompressorHandle handle);

#define QORV_COMPRESSOR_DECLARE_TYPE(Name, Type)                                                    \
    typedef QOrvCompressorResult (*QOrvCompressor_Compress##Name##Function)(                        \
        QOrvCompressorHandle handle, const Type* values, uint32_t count, const uint8_t** bytes,     \
        uint32_t* byteCount);                                                                       \
    typedef QOrvCompressorResult (*QOrvCompressor_Decompress##Name##Function)(                      \
        QOrvCompressorHandle handle, const uint8_t* bytes, uint32_t byteCount, const Type** values, \
        uint32_t* count);

QORV_COMPRESSOR_DECLARE_TYPE(Int32, int32_t)
QORV_COMPRESSOR_DECLARE_TYPE(UInt32, uint32_t)
QORV_COMPRESSOR_DECLARE_TYPE(Int64, int64_t)
QORV_COMPRESSOR_DECLARE_TYPE(Real32, float)
QORV_COMPRESSOR_DECLARE_TYPE(Real64, double)

#undef QORV_COMPRESSOR_DECLARE_TYPE

#ifdef __cplusplus
}
#endif
