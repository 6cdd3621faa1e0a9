/*
 * Builds nested calibration records as one flat run of bytes. Scalar methods forward to the
 * ByteBuilder the object owns, and record methods are composed from Head, scalars and ArrayHeader,
 * so a record is its fields in the order of the calls. Nesting exists only as that order: the
 * caller appends as many elements as a count announced. AmiFile then copies a finished blob behind
 * a file head, StandardOrganizer combines these pieces into complete fixtures, and
 * WriteCalibratorAmi puts the bytes on disk.
 */
#include "tests/support/ami_builder.h"

#include <stdexcept>
#include <string>

#include "foundation/binaryio/src/lib/magic_number.h"
#include "platform/files/file_io.h"
#include "tests/support/calibration_blobs.h"

namespace lumivane {
namespace test {

namespace {

// Goes out low byte first through U32, so it appears in a dump as 01 00 A0 BF.
constexpr uint32_t kArrayTag = 0xBFA00001u;

}  // namespace

// Hashes the spelling itself, so a changed letter in a type name gives another tag.
uint32_t AmiBuilder::TypeTag(const char* typeName) {
    return qorv::binaryio::MagicNumber::computeHash(typeName);
}

AmiBuilder& AmiBuilder::Tag(const char* typeName) { return U32(TypeTag(typeName)); }

// Version(1, 2) appends 01 00 02 00.
AmiBuilder& AmiBuilder::Version(uint16_t major, uint16_t minor) { return U16(major).U16(minor); }

AmiBuilder& AmiBuilder::U8(uint8_t v) {
    m_bytes.U8(v);
    return *this;
}

AmiBuilder& AmiBuilder::U16(uint16_t v) {
    m_bytes.U16(v);
    return *this;
}

AmiBuilder& AmiBuilder::U32(uint32_t v) {
    m_bytes.U32(v);
    return *this;
}

AmiBuilder& AmiBuilder::I16(int16_t v) {
    m_bytes.I16(v);
    return *this;
}

AmiBuilder& AmiBuilder::I32(int32_t v) {
    m_bytes.I32(v);
    return *this;
}

AmiBuilder& AmiBuilder::F64(double v) {
    m_bytes.F64(v);
    return *this;
}

AmiBuilder& AmiBuilder::Bool(bool v) {
    m_bytes.Bool(v);
    return *this;
}

// The count is in elements, not bytes. ArrayHeader(2) appends 01 00 A0 BF 02 00 00 00.
AmiBuilder& AmiBuilder::ArrayHeader(uint32_t count) { return U32(kArrayTag).U32(count); }

// An empty vector still leaves the 8-byte header, with count 0.
AmiBuilder& AmiBuilder::ByteArray(const std::vector<uint8_t>& bytes) {
    ArrayHeader(static_cast<uint32_t>(bytes.size()));
    m_bytes.Bytes(bytes);
    return *this;
}

// Two values give count 2 and 16 bytes of payload.
AmiBuilder& AmiBuilder::DoubleArray(const std::vector<double>& values) {
    ArrayHeader(static_cast<uint32_t>(values.size()));
    for (double v : values) m_bytes.F64(v);
    return *this;
}

AmiBuilder& AmiBuilder::U32Array(const std::vector<uint32_t>& values) {
    ArrayHeader(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) m_bytes.U32(v);
    return *this;
}

AmiBuilder& AmiBuilder::F32Array(const std::vector<float>& values) {
    ArrayHeader(static_cast<uint32_t>(values.size()));
    for (float v : values) m_bytes.F32(v);
    return *this;
}

// "ab" gets length 3 and the bytes 61 62 00; an empty text gets length 1 and a lone NUL.
AmiBuilder& AmiBuilder::CString(std::string_view text) {
    Tag("CString-ASCII").U32(static_cast<uint32_t>(text.size() + 1));
    m_bytes.CStr(text);
    return *this;
}

// Without a terminator "ab" gets length 2, and an empty text ends after its length 0.
AmiBuilder& AmiBuilder::StdString(std::string_view text) {
    Tag("std_string_ascii").U32(static_cast<uint32_t>(text.size()));
    m_bytes.Chars(text);
    return *this;
}

AmiBuilder& AmiBuilder::TimeStamp(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                  uint16_t millisecondsOfMinute, bool hasOffset, int16_t offsetMinutes) {
    // Both heads come first, the outer type before the inner one, and the date fields then run
    // from the smallest unit up to the year. The offset is written even when hasOffset is false,
    // so the record stays at 27 bytes: two heads of 8 and 11 bytes of fields.
    Head("CDateTimeTZI", 1, 0).Head("CDateTime", 1, 0).U16(millisecondsOfMinute);
    return U8(minute).U8(hour).U8(day).U8(month).U16(year).Bool(hasOffset).I16(offsetMinutes);
}

AmiBuilder& AmiBuilder::ReferenceTransformator(const std::vector<uint8_t>& blob) {
    return Head("ReferenceCalibrator", 1, 0).BlobTransformator(blob);
}

// Shares its type name with the blob form; the version in the head tells the two layouts apart.
AmiBuilder& AmiBuilder::ReferenceTransformatorText(std::string_view text) {
    return Head("ReferenceCalibrator", 0, 2).StdString(text);
}

// The type name occurs twice in the output: once for the entry, and again after the two integers
// for the nested transformator with its own head.
AmiBuilder& AmiBuilder::ReferenceEntry(int32_t polarity, int32_t msmsType, const std::vector<uint8_t>& blob) {
    return Head("ReferenceCalibrator", 0, 3).I32(polarity).I32(msmsType).ReferenceTransformator(blob);
}

// Gives the same bytes as LockMassManager with an empty list.
AmiBuilder& AmiBuilder::EmptyLockMassManager() {
    return Head("CLockMassCalibrationMgr", 1, 0).Bool(false).ArrayHeader(0);
}

AmiBuilder& AmiBuilder::LockMassManager(const std::vector<std::vector<uint8_t>>& blobs) {
    Head("CLockMassCalibrationMgr", 1, 0).Bool(false).ArrayHeader(static_cast<uint32_t>(blobs.size()));
    for (const std::vector<uint8_t>& blob : blobs) {
        Head("CLockMassCalibrationMgr::CCalibrationData", 1, 2);
        // The presence flag is a u32, not a Bool. For an empty blob no array header follows it, so
        // this differs from a present calibration of zero length.
        if (blob.empty()) {
            U32(0);
        } else {
            U32(1).BlobTransformator(blob);
        }
        U32(0);
    }
    return *this;
}

AmiBuilder& AmiBuilder::ReferenceList(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& entries) {
    Head("CReferenceCalibrators", 0, 3).ArrayHeader(static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries) ReferenceEntry(entry.first, 0, entry.second);
    // The status list is a second record behind the entries, not part of their array, and its head
    // is written even though it has no elements.
    return Head("CCalibrationStati", 0, 1).ArrayHeader(0);
}

// Adds neither tag nor count, unlike ByteArray.
AmiBuilder& AmiBuilder::Append(const std::vector<uint8_t>& bytes) {
    m_bytes.Bytes(bytes);
    return *this;
}

// The stored length counts the blob alone, without the 12 bytes of the three words: a 20-byte blob
// gives a 32-byte file.
std::vector<uint8_t> AmiFile(const std::vector<uint8_t>& blob, uint32_t version, uint32_t secondWord) {
    return ByteBuilder()
        .U32(version)
        .U32(secondWord)
        .U32(static_cast<uint32_t>(blob.size()))
        .Bytes(blob)
        .Take();
}

namespace {

// Both public fixtures come from here and differ only in the lock-mass entries and the closing
// flag.
std::vector<uint8_t> StandardOrganizer(const std::vector<std::vector<uint8_t>>& lockMassBlobs,
                                       bool useLockMass) {
    const std::vector<uint8_t> reference = LinearCalibrationBlob(101.0, 0.5);
    AmiBuilder blob;
    // The true is followed by the reference list; the header's example writes false and goes
    // straight to the lock-mass manager.
    blob.Head("CDataFileCalibrationOrganizer", 1, 2)
        .Bool(true)
        .ReferenceList({{0, reference}, {1, reference}});
    blob.LockMassManager(lockMassBlobs).Bool(useLockMass);
    return AmiFile(blob.Get());
}

}  // namespace

std::vector<uint8_t> StandardCalibratorAmi() { return StandardOrganizer({}, false); }

std::vector<uint8_t> LockMassCalibratorAmi(uint32_t spectra, bool useLockMass) {
    std::vector<std::vector<uint8_t>> blobs;
    // No spectrum number is stored, so the position in the list has to match n. Three spectra give
    // c0 values of 100.00, 100.01 and 100.02.
    for (uint32_t n = 0; n < spectra; ++n) blobs.push_back(LinearCalibrationBlob(LockMassC0(n), 0.5));
    return StandardOrganizer(blobs, useLockMass);
}

std::filesystem::path WriteCalibratorAmi(const std::filesystem::path& folder,
                                         const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = folder / "Calibrator.ami";
    // A reported error becomes an exception, so a test stops here instead of going on with a file
    // that was not written.
    if (const platform::FileError error =
            platform::ReplaceAtomically(path.string(), bytes.data(), bytes.size())) {
        throw std::runtime_error(error.Message());
    }
    return path;
}

}  // namespace test
}  // namespace lumivane
