#pragma once
// Byte images of Calibrator.ami and of the records inside it, for tests:
//
//   AmiBuilder blob;
//   blob.Head("CDataFileCalibrationOrganizer", 1, 2).Bool(false).EmptyLockMassManager().Bool(true);
//   const auto path = WriteCalibratorAmi(folder.Path(), AmiFile(blob.Get()));
//
// Type tags are written from their type names with the stream library's name hash, versions as
// u16 major then u16 minor, arrays as the "CArray" tag 0xBFA00001 and a u32 count. Calibrations
// (blob transformators) are byte arrays holding a legacy calibration blob; tests take those from
// tests/support/calibration_blobs.h.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/byte_builder.h"

namespace lumivane {
namespace test {

class AmiBuilder {
public:
    /// The tag of the type name `typeName`.
    static uint32_t TypeTag(const char* typeName);

    AmiBuilder& Tag(const char* typeName);
    AmiBuilder& Version(uint16_t major, uint16_t minor);
    /// Tag and version: the head of every record.
    AmiBuilder& Head(const char* typeName, uint16_t major, uint16_t minor) {
        return Tag(typeName).Version(major, minor);
    }

    AmiBuilder& U8(uint8_t v);
    AmiBuilder& U16(uint16_t v);
    AmiBuilder& U32(uint32_t v);
    AmiBuilder& I16(int16_t v);
    AmiBuilder& I32(int32_t v);
    AmiBuilder& F64(double v);
    AmiBuilder& Bool(bool v);

    /// The "CArray" tag and a count; the elements follow.
    AmiBuilder& ArrayHeader(uint32_t count);
    AmiBuilder& ByteArray(const std::vector<uint8_t>& bytes);
    AmiBuilder& DoubleArray(const std::vector<double>& values);
    AmiBuilder& U32Array(const std::vector<uint32_t>& values);
    AmiBuilder& F32Array(const std::vector<float>& values);

    /// "CString-ASCII": tag, length counting the NUL, the characters, a NUL.
    AmiBuilder& CString(std::string_view text);
    /// "std_string_ascii": tag, length, the characters.
    AmiBuilder& StdString(std::string_view text);

    /// A time stamp: "CDateTimeTZI" 1.0 around "CDateTime" 1.0, then the fields.
    AmiBuilder& TimeStamp(uint16_t year = 2020, uint8_t month = 6, uint8_t day = 15, uint8_t hour = 12,
                          uint8_t minute = 30, uint16_t millisecondsOfMinute = 45000, bool hasOffset = true,
                          int16_t offsetMinutes = 60);

    /// A blob transformator: a byte array holding one legacy calibration blob.
    AmiBuilder& BlobTransformator(const std::vector<uint8_t>& blob) { return ByteArray(blob); }
    /// A reference transformator record of version 1.0 holding `blob`.
    AmiBuilder& ReferenceTransformator(const std::vector<uint8_t>& blob);
    /// A reference transformator record of version 0.2 holding a calibration text.
    AmiBuilder& ReferenceTransformatorText(std::string_view text);
    /// A reference calibrator entry of version 0.3 with a version 1.0 reference transformator.
    AmiBuilder& ReferenceEntry(int32_t polarity, int32_t msmsType, const std::vector<uint8_t>& blob);
    /// A lock-mass manager of version 1.0 without parameters and entries.
    AmiBuilder& EmptyLockMassManager();
    /// A lock-mass manager of version 1.0 without parameters, one entry of version 1.2 per blob:
    /// has-calibration (0 for an empty blob), the blob, has-status 0.
    AmiBuilder& LockMassManager(const std::vector<std::vector<uint8_t>>& blobs);
    /// A reference list of version 0.3 with the given entries (polarity, blob; MS/MS type 0) and
    /// an empty status list.
    AmiBuilder& ReferenceList(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& entries);

    AmiBuilder& Append(const std::vector<uint8_t>& bytes);

    std::size_t Size() const noexcept { return m_bytes.Size(); }
    const std::vector<uint8_t>& Get() const noexcept { return m_bytes.Get(); }
    std::vector<uint8_t> Take() { return m_bytes.Take(); }

private:
    ByteBuilder m_bytes;
};

/// The bytes of a whole Calibrator.ami: file version, second word, blob length, blob.
std::vector<uint8_t> AmiFile(const std::vector<uint8_t>& blob, uint32_t version = 2,
                             uint32_t secondWord = 0x12345678);

/// The standard Calibrator.ami: organizer 1.2 with reference calibrators (list 0.3; Linear
/// calibrations with c0 = 101 and c1 = 0.5 for polarities 0 and 1, as version 1.0 blob records),
/// an empty lock-mass manager 1.0 and use-lock-mass false. It moves the standard fixture
/// calibration (100 + 0.5 index) to m/z 101 + 0.5 index.
std::vector<uint8_t> StandardCalibratorAmi();

/// The standard file with `spectra` lock-mass entries (entries of version 1.2) and the
/// use-lock-mass flag `useLockMass`: spectrum n holds a Linear calibration with
/// c0 = 100 + n / 100 and c1 = 0.5, so the m/z a spectrum gets shows which entry it was given.
std::vector<uint8_t> LockMassCalibratorAmi(uint32_t spectra, bool useLockMass = true);

/// c0 of the lock-mass calibration of spectrum `n` in LockMassCalibratorAmi.
inline double LockMassC0(uint32_t n) { return 100.0 + n / 100.0; }

/// Writes `bytes` as "Calibrator.ami" in `folder` and returns its path.
std::filesystem::path WriteCalibratorAmi(const std::filesystem::path& folder,
                                         const std::vector<uint8_t>& bytes);

}  // namespace test
}  // namespace lumivane
