#pragma once
// The binary data arrays of mzML: a spectrum's m/z and intensity values as little-endian IEEE
// floats (4 bytes, or 8 with the context's 64-bit precision), compressed into one zlib stream each
// (header, deflate data, Adler-32) and written as base64 without line breaks.
//
// Two compressors make the same kind of stream: zlib at level 9 through the GVL byte buffer
// (the reference) and libdeflate. Either stream inflates with zlib to the packed bytes.
// Conversions choose by array kind (ByArrayKind), from streams measured against zlib 9 on
// synthetic and realistic spectra (bench/mzml_arrays.cpp, BM_Levels):
//   - intensities: libdeflate level 10, the lowest level whose streams are not larger than
//     zlib 9's on any of them (levels 6 to 9 are 2.5 to 18 % larger on detector counts; 11 and
//     12 save another 0.5 % for 15 to 35 % more time); several times faster than zlib 9;
//   - m/z values: zlib level 9. On smooth axes (linear, calibrated TOF) every libdeflate level
//     writes 0.4 to 4.5 % more than zlib 9, which costs about as much as libdeflate 10 to 12 there.
// The zlib level was measured again for every benchmark set (BM_Levels with zlib's own levels): on
// these arrays levels 4 to 9 write streams of the same size and cost the same time, levels 1 to 3
// are 0.8 to 2.5 % larger for at most a third less time. So the m/z values stay at level 9; what
// is saved is around zlib: one stream per encoder, reset for every array, deflating straight into
// the encoder's output buffer.
// An encoder owns its compressors and its buffers, so each thread that encodes needs its own.

#include <cstddef>
#include <string>
#include <vector>

#include "app/engine/conversion_log.h"
#include "app/engine/peak_encoding.h"

struct libdeflate_compressor;
struct z_stream_s;

namespace QORV {
namespace LMV {

enum class MzMlCompression {
    Zlib9,         ///< zlib level 9 through CBinary::Compress
    Libdeflate12,  ///< libdeflate, level 12 unless one is given
    ByArrayKind,   ///< m/z values by zlib level 9, intensities by libdeflate level 10 unless one is given
};

/// Which array of a spectrum is encoded.
enum class MzMlArrayKind { Masses, Intensities };

class CMzMlArrayEncoder {
public:
    /// The compressor's level: 9 for zlib, 12 for libdeflate, 10 for the intensities of
    /// ByArrayKind when `level` is negative (with ByArrayKind a level applies to the
    /// intensities). A level the compressor refuses (zlib above 9, libdeflate above 12) makes
    /// every Encode of values fail with MZXMLException kArrayCompressionFailed.
    explicit CMzMlArrayEncoder(MzMlCompression compression, int level = -1);
    ~CMzMlArrayEncoder();
    CMzMlArrayEncoder(const CMzMlArrayEncoder&) = delete;
    CMzMlArrayEncoder& operator=(const CMzMlArrayEncoder&) = delete;

    /// Replaces `text` with the base64 of the compressed packed values of an array of `kind`; `wide` packs
    /// 8-byte doubles, else each value is rounded to a 4-byte float. No values: an empty text, nothing
    /// compressed. A compressor that fails raises MZXMLException kArrayCompressionFailed (nothing
    /// is logged: the caller logs on its own thread). Touches no process-wide state.
    void Encode(MzMlArrayKind kind, const std::vector<double>& values, bool wide, std::string& text);

    MzMlCompression GetCompression() const noexcept { return m_compression; }

private:
    void CompressWithZlib(const unsigned char* data, std::size_t size, int level);
    void CompressWithLibdeflate(const unsigned char* data, std::size_t size);

    MzMlCompression m_compression;
    int m_level;
    libdeflate_compressor* m_compressor = nullptr;
    /// zlib's stream, set up on the first zlib array at `m_zlibLevel` and reset for each next one.
    z_stream_s* m_zlib = nullptr;
    int m_zlibLevel = -1;
    std::vector<unsigned char> m_packed;
    std::vector<unsigned char> m_compressed;
};

/// Appends the values as little-endian 4-byte floats (`wide` false) or 8-byte doubles.
void PackLittleEndian(const std::vector<double>& values, bool wide, std::vector<unsigned char>& bytes);

/// Runs `encode` and, when it raises MZXMLException kArrayCompressionFailed, writes the error
/// line to `log` before passing the exception on. Used on the thread that owns the log, also to
/// rethrow a failure that a worker captured.
template <typename Encode>
void LogCompressionFailure(const ILogMessagePtr& log, Encode&& encode) {
    try {
        encode();
    } catch (const MZXMLException& e) {
        if (e.GetErrorId() == kArrayCompressionFailed) log->Log(std::string("ERROR: ") + e.what(), kLogError);
        throw;
    }
}

}  // namespace LMV
}  // namespace QORV
