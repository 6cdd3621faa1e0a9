// CKeltraPar: look-up, conversion and storing of parameter values, and the parameter files.
#include "backends/voxen/writer/keltra_par.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include "backends/voxen/frontend/voxen_vocabulary.h"
#include "backends/voxen/writer/bounded_format.h"
#include "backends/voxen/writer/jdx_header.h"
#include "backends/voxen/writer/keltra_number_syntax.h"
#include "foundation/gvl/src/generic/record_writer.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using Table = KeltraParameterTable;

/// Relative differences up to these leave a stored float or double unchanged.
constexpr double kFloatTolerance = 3e-6;
constexpr double kDoubleTolerance = 3e-13;

constexpr char kStructureMessage[] = "GetParDef: invalid parameter structure p\n";
constexpr char kMissingEnumerationMessage[] = "CKeltraPar::getEnuOrd(), missing initialization\n";
constexpr char kCannotCreateMessage[] = "CKeltraPar::Savepar(): Can't create file ";
constexpr char kWorkspaceTooSmallMessage[] = "Ascii workspace too small, processing param ";

// Assembles the value byte by byte, lowest byte first, so the result depends neither on the host's
// byte order nor on the alignment of `at`. The bytes 00 20 00 00 give 0x2000, which is 8192. Each
// byte is widened before its shift, since a plain int shifted by 24 could reach the sign bit.
std::uint32_t LoadU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::int32_t LoadI32(const std::uint8_t* at) { return static_cast<std::int32_t>(LoadU32(at)); }

float LoadFloat(const std::uint8_t* at) {
    const std::uint32_t bits = LoadU32(at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double LoadDouble(const std::uint8_t* at) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(LoadU32(at)) | static_cast<std::uint64_t>(LoadU32(at + 4)) << 32;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

/// True when the 8-byte name field at `at` holds `name`.
bool NameIs(const std::uint8_t* at, const char* name) {
    return std::strncmp(reinterpret_cast<const char*>(at), name, Table::kNameBytes) == 0;
}

/// `value` truncated toward zero into the 32-bit range; NaN gives 0.
std::int32_t ToInt32(double value) {
    // Converting NaN or an out-of-range value to an integer is undefined in C++, so these cases
    // are taken out before the cast. For example 3e9 becomes 2147483647 and -3e9 becomes
    // -2147483648.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

/// True when `stored` and `wanted` differ by more than `tolerance` relative to the larger of
/// the two (a zero against a non-zero value differs by 1). Infinities and NaN differ from every
/// other value, so that they can be stored and replaced.
bool Differs(double stored, double wanted, double tolerance) {
    if (stored == wanted) return false;
    if (!std::isfinite(stored) || !std::isfinite(wanted)) return !(std::isnan(stored) && std::isnan(wanted));
    if (stored == 0 || wanted == 0) return true;
    // Stored 100 against wanted 100.0001 gives about 1e-6, within the float tolerance; against
    // 100.001 it gives about 1e-5 and the value is replaced. For two negative values the divisor
    // is the one nearer zero, and fabs removes the sign it brings in.
    return std::fabs((stored - wanted) / std::max(stored, wanted)) > tolerance;
}

/// The group bits a group text selects; 0 selects nothing.
std::uint32_t GroupMask(const char* group) {
    static constexpr struct {
        const char* text;
        std::uint32_t mask;
    } kGroups[] = {
        {"$ALL", Table::kGroupMask}, {"$ACQU", kKeltraGroupAcqu},   {"$PROC", kKeltraGroupProc},
        {"$PLOT", kKeltraGroupPlot}, {"$DISPL", kKeltraGroupDispl}, {"$SETUP", kKeltraGroupSetup},
        {"$CURD", kKeltraGroupCurd}, {"$OUTD", kKeltraGroupOutd},   {"$MISC", kKeltraGroupMisc},
    };
    if (group == nullptr) return 0;
    for (const auto& entry : kGroups) {
        if (std::strcmp(group, entry.text) == 0) return entry.mask;
    }
    return 0;
}

/// `text` with every line feed written as CR LF, as the maker's platform writes text files.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// ---- CKeltraIOException, CKeltraParDef ------------------------------------------------------

CKeltraIOException::CKeltraIOException(const std::string& message, const std::string& parameter)
    : std::runtime_error(message + parameter), m_message(message), m_parameter(parameter) {}

// The name ends at its first NUL or at the end of the field. Like the other readers below, this
// needs a record: an empty definition has a null m_record, so callers test the definition first.
std::string CKeltraParDef::ParameterName() const {
    const char* name = reinterpret_cast<const char*>(m_record);
    return std::string(name, strnlen(name, Table::kNameBytes));
}

std::int32_t CKeltraParDef::Size() const { return LoadI32(m_record + 8); }

std::uint32_t CKeltraParDef::Flags() const { return LoadU32(m_record + 12); }

KeltraValueType CKeltraParDef::Type() const {
    return static_cast<KeltraValueType>((Flags() >> Table::kTypeShift) & Table::kTypeMask);
}

std::int32_t CKeltraParDef::ElementSize() const {
    switch (Type()) {
        case KeltraValueType::Double:
            return 8;
        case KeltraValueType::Character:
            return 1;
        default:
            return 4;
    }
}

// ---- look-up --------------------------------------------------------------------------------

CKeltraPar::CKeltraPar() : m_workspace(kWorkspaceBytes, '\0') {}

void CKeltraPar::SetTable(std::uint8_t* table, std::size_t size) noexcept {
    m_table = table;
    m_tableSize = table != nullptr ? size : 0;
}

// The size check comes first because the length is read from the header record's own value area. A
// length of 0 or less counts as not stated, and the copy's size is used; a length beyond the copy
// is cut to it.
std::size_t CKeltraPar::TableEnd() const {
    if (m_tableSize < Table::kFixedRecordBytes) return 0;
    const std::int32_t length = LoadI32(m_table + Table::kRecordHeaderBytes + 4);
    return length > 0 ? std::min(static_cast<std::size_t>(length), m_tableSize) : m_tableSize;
}

std::size_t CKeltraPar::FixedSectionEnd() const {
    const std::size_t end = TableEnd();
    // The header record's value area holds two numbers: the count of fixed records, then the table
    // length. The count must cover at least the header and the closing record and must fit before
    // the table's end, otherwise later walks would leave the copy.
    if (end >= Table::kFixedRecordBytes && NameIs(m_table, Table::kHeaderName)) {
        const std::int32_t count = LoadI32(m_table + Table::kRecordHeaderBytes);
        if (count >= 2 && static_cast<std::size_t>(count) <= end / Table::kFixedRecordBytes) {
            return static_cast<std::size_t>(count) * Table::kFixedRecordBytes;
        }
    }
    std::cout << kStructureMessage << std::flush;
    return 0;
}

// Finds a name in two stages: a binary search over the sorted fixed records, then, for an array or
// text, a walk over the variable records. The first stage also tells which kind the parameter is,
// so scalars never need the walk.
CKeltraParDef CKeltraPar::GetParDef(const char* name) const {
    if (m_table == nullptr || name == nullptr) return CKeltraParDef();
    const std::size_t fixedEnd = FixedSectionEnd();
    // A name field holds at most seven characters and a NUL, so a longer name is refused rather
    // than matched by its first eight characters.
    if (fixedEnd == 0 || strnlen(name, Table::kNameBytes) >= Table::kNameBytes) return CKeltraParDef();

    std::size_t low = 0;
    std::size_t high = fixedEnd / Table::kFixedRecordBytes;
    std::uint8_t* found = nullptr;
    // Searches the half-open range [low, high). strncmp orders by byte value, as ByName did when
    // the image was sorted, so capitals come before small letters and "ADC" before "AccE". Records
    // in another order would be missed.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::uint8_t* record = m_table + middle * Table::kFixedRecordBytes;
        const int order = std::strncmp(name, reinterpret_cast<const char*>(record), Table::kNameBytes);
        if (order == 0) {
            found = record;
            break;
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (found == nullptr) return CKeltraParDef();
    if (!CKeltraParDef(found).IsArray()) return CKeltraParDef(found);

    // The value of an array or text parameter lies in its variable record.
    const std::size_t end = TableEnd();
    // Each step jumps over a record by its own size, as variable records have no common length. A
    // size that would leave the table ends the walk; this keeps `at` from passing `end` and the
    // unsigned `end - at` from wrapping.
    for (std::size_t at = fixedEnd; end - at >= Table::kRecordHeaderBytes;) {
        std::uint8_t* record = m_table + at;
        const std::int32_t size = LoadI32(record + 8);
        if (size < 0 || static_cast<std::size_t>(size) > end - at - Table::kRecordHeaderBytes) break;
        if (record[0] == static_cast<std::uint8_t>(name[0]) && NameIs(record, name))
            return CKeltraParDef(record);
        at += Table::kRecordHeaderBytes + static_cast<std::size_t>(size);
    }
    return CKeltraParDef();
}

// ---- storing values -------------------------------------------------------------------------

int CKeltraPar::getEnuOrd(const CKeltraParDef& /*def*/, const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    const std::size_t length = std::strlen(text);
    // Only plain digits pass: "7" gives 7, while "-1", "+7" and " 7" reach the message below, as
    // do digits that parseInteger does not accept as a 32-bit value.
    if (std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; })) {
        const auto parsed = qorv::sys::parseInteger<std::int32_t>(std::string_view(text, length));
        if (parsed.ok()) return parsed.value;
    }
    std::cerr << kMissingEnumerationMessage << std::flush;
    return -1;
}

// Fills the member of m_conversion that belongs to the parameter's type; Store reads the same
// member afterwards. `text` must not be null, which setPar sees to.
void CKeltraPar::ConvertText(const CKeltraParDef& def, const char* name, const char* text) {
    switch (def.Type()) {
        case KeltraValueType::Integer: {
            const double number = ParseKeltraNumber(text);
            const std::size_t length = strnlen(text, kMaxNumberTextChars);
            const char unit = length > 0 ? text[length - 1] : '\0';
            // The point count alone reads K and M as powers of two: "16K" is 16384.
            const bool pointCount = std::strcmp(name, kKeyTd) == 0;
            if (pointCount && (unit == 'K' || unit == 'k')) {
                // The parser has already scaled by 1000, so that is undone before the factor 1024
                // is applied: "16K" parses to 16000, then becomes 16, then 16384. trunc drops a
                // broken part, so "1.5K" gives 1024.
                m_conversion.integer = ToInt32(std::trunc(number / 1000) * 1024);
            } else if (pointCount && unit == 'M') {
                // A small m is not matched here because it means 1e-3. "2M" gives 2 * 1024 * 1024
                // = 2097152.
                m_conversion.integer = ToInt32(std::trunc(number / 1000000) * 1024 * 1024);
            } else {
                m_conversion.integer = ToInt32(number);
            }
            break;
        }
        case KeltraValueType::Float:
            m_conversion.single = static_cast<float>(ParseKeltraNumber(text));
            break;
        case KeltraValueType::Double:
            m_conversion.real = ParseKeltraNumber(text);
            break;
        case KeltraValueType::Enumeration:
            m_conversion.integer = getEnuOrd(def, text);
            break;
        case KeltraValueType::Boolean:
            // Only the first character decides: "yes", "True" and "10" give 1, while "no", "on"
            // and "0" give 0. The test for an empty text is needed because strchr also finds the
            // closing NUL of its list.
            m_conversion.integer = text[0] != '\0' && std::strchr("TtYy1", text[0]) != nullptr ? 1 : 0;
            break;
        case KeltraValueType::Character:
            m_conversion.character = text[0];
            break;
    }
}

void CKeltraPar::ConvertNumber(const CKeltraParDef& def, double value) {
    switch (def.Type()) {
        case KeltraValueType::Integer:
            // Rounds halves away from zero before ToInt32 truncates: 2.5 gives 3 and -2.5 gives
            // -3. A text is not rounded: "2.9" gives 2 in ConvertText.
            m_conversion.integer = ToInt32(value >= 0 ? value + 0.5 : value - 0.5);
            break;
        case KeltraValueType::Enumeration:
        case KeltraValueType::Boolean:
            m_conversion.integer = ToInt32(value + 0.5);
            break;
        case KeltraValueType::Float:
            m_conversion.single = static_cast<float>(value);
            break;
        case KeltraValueType::Double:
            m_conversion.real = value;
            break;
        case KeltraValueType::Character:
            m_conversion.character = static_cast<char>(ToInt32(value));
            break;
    }
}

// Writes the value last put in m_conversion, so ConvertText or ConvertNumber must have run for the
// same definition just before. Returns 0 also when the stored value already matches and nothing is
// written.
int CKeltraPar::Store(const CKeltraParDef& def, const char* name, int index, const char* text) {
    // Scalars ignore the index. The product is formed in 64 bits so that a huge index cannot wrap
    // back into the area. In an array of 32 bytes with 4-byte elements, index 7 ends at 32 and
    // passes, while index 8 is refused.
    const std::int64_t offset =
        index != 0 && def.IsArray() ? static_cast<std::int64_t>(index) * def.ElementSize() : 0;
    // The whole element must lie in the value area before the stored value is read for the
    // comparison: an area whose size is no multiple of the element size ends inside one.
    if (offset < 0 || offset + def.ElementSize() > def.Size()) {
        std::cerr << "index (" << index << ") out of range for parameter " << name << '\n' << std::flush;
        return -1;
    }
    std::uint8_t* at = def.Value() + offset;
    // The parameter's value area: a store past it is a fault of the table's layout.
    GVL::GENERIC::RecordWriter value(def.Value(), static_cast<std::uint64_t>(def.Size()), name,
                                     GVL::GENERIC::ThrowRecordLayoutFault);
    const std::uint64_t place = static_cast<std::uint64_t>(offset);
    switch (def.Type()) {
        case KeltraValueType::Float: {
            const float stored = LoadFloat(at);
            if (Differs(static_cast<double>(stored), static_cast<double>(m_conversion.single),
                        kFloatTolerance)) {
                value.Store(place, m_conversion.single);
            }
            break;
        }
        case KeltraValueType::Double:
            if (Differs(LoadDouble(at), m_conversion.real, kDoubleTolerance))
                value.Store(place, m_conversion.real);
            break;
        case KeltraValueType::Character:
            // The other writes to a character parameter, at an index or from a number, set a
            // single byte in the branch below.
            if (def.IsArray() && index == 0 && text != nullptr) {
                // A text: replaced whole, cut to what its area holds with the closing NUL.
                char* area = reinterpret_cast<char*>(at);
                const std::size_t capacity = static_cast<std::size_t>(def.Size()) - 1;
                // Both lengths stop at capacity + 1, one more than fits, so a text that is too
                // long never looks equal to a properly closed stored one. In an area of 24 bytes a
                // text of 30 characters counts as 24, and 23 are kept.
                const std::size_t stored = strnlen(area, capacity + 1);
                const std::size_t length = strnlen(text, capacity + 1);
                if (stored != length || std::memcmp(area, text, length) != 0) {
                    const std::size_t kept = std::min(length, capacity);
                    std::memcpy(area, text, kept);
                    // Clearing the whole rest of the area provides the closing NUL and leaves
                    // nothing of a longer old text behind.
                    std::memset(area + kept, 0, static_cast<std::size_t>(def.Size()) - kept);
                }
            } else {
                *at = static_cast<std::uint8_t>(m_conversion.character);
            }
            break;
        default:
            if (LoadI32(at) != m_conversion.integer) value.Store(place, m_conversion.integer);
            break;
    }
    return 0;
}

int CKeltraPar::setPar(int /*reserved*/, const char* name, const char* text, int index) {
    // GetParDef gives an empty result for a null name, so strcmp is not reached with one. It does
    // find the header record by name; a value stored there would destroy the count that
    // FixedSectionEnd reads.
    const CKeltraParDef def = GetParDef(name);
    // The header and closing records describe the table itself; they are no parameters.
    if (!def || std::strcmp(name, Table::kHeaderName) == 0 || std::strcmp(name, Table::kClosingName) == 0) {
        return -1;
    }
    if (text == nullptr) text = "";
    ConvertText(def, name, text);
    return Store(def, name, index, text);
}

int CKeltraPar::setPar(int /*reserved*/, const char* name, double value, int index) {
    const CKeltraParDef def = GetParDef(name);
    if (!def || std::strcmp(name, Table::kHeaderName) == 0 || std::strcmp(name, Table::kClosingName) == 0) {
        return -1;
    }
    ConvertNumber(def, value);
    // A number given to a text parameter is one character, written at the index.
    return Store(def, name, index, nullptr);
}

// ---- value texts and parameter files ----------------------------------------------------------

const char* CKeltraPar::getEnuName(const CKeltraParDef& def, int index, char* buffer, int size) {
    if (!def) return nullptr;
    const KeltraValueType type = def.Type();
    std::int64_t offset = 0;
    if (type != KeltraValueType::Character && index != 0) {
        offset = def.IsArray() ? static_cast<std::int64_t>(index) * def.ElementSize() : 0;
        if (offset < 0 || offset + def.ElementSize() > def.Size()) {
            std::cerr << "index (" << index << ") out of range for parameter " << def.ParameterName() << '\n'
                      << std::flush;
            return nullptr;
        }
    }
    const std::uint8_t* at = def.Value() + offset;
    int result = kBoundedFormatMalformed;
    switch (type) {
        case KeltraValueType::Float:
            result = BoundedFormat(buffer, size, "%.8G", static_cast<double>(LoadFloat(at)));
            break;
        case KeltraValueType::Double:
            result = BoundedFormat(buffer, size, "%.15G", LoadDouble(at));
            break;
        case KeltraValueType::Boolean:
            result = BoundedFormat(buffer, size, "%s", LoadI32(at) != 0 ? "yes" : "no");
            break;
        case KeltraValueType::Character:
            if (def.IsArray()) {
                const char* text = reinterpret_cast<const char*>(at);
                // The area's size limits the read, because a character written at the last index
                // can leave a text without its closing NUL.
                result = BoundedFormat(buffer, size, "<%.*s>",
                                       static_cast<int>(strnlen(text, static_cast<std::size_t>(def.Size()))),
                                       text);
            } else {
                result = BoundedFormat(buffer, size, "%c", static_cast<char>(*at));
            }
            break;
        default:
            result = BoundedFormat(buffer, size, "%d", LoadI32(at));
            break;
    }
    if (result < 0) throw CKeltraIOException(kWorkspaceTooSmallMessage, def.ParameterName());
    return buffer;
}

std::string CKeltraPar::BuildFileText(const char* group, int& count) {
    CJDXHeaderTOF header;
    header.WriteHeader();
    std::string text = header.GetText();
    count = 0;

    // An unknown group or a missing table leaves fixedEnd at 0, and the file then holds only the
    // header and the end line. The order of the tests also keeps FixedSectionEnd from reporting in
    // these cases.
    const std::uint32_t mask = GroupMask(group);
    const std::size_t fixedEnd = mask != 0 && m_table != nullptr ? FixedSectionEnd() : 0;
    std::vector<char> value(static_cast<std::size_t>(kValueTextBytes));
    const auto write = [&](std::uint8_t* record, bool fixed) {
        const CKeltraParDef def(record);
        if ((def.Groups() & mask) == 0) return;
        // The fixed record of an array holds only the marker. Skipping it leaves the parameter to
        // its variable record, so it is written and counted once.
        if (fixed && def.IsArray() && std::memcmp(def.Value(), Table::kArrayMarker, 4) == 0) return;
        text += "##$" + def.ParameterName() + "= ";
        if (def.IsArray() && def.Type() != KeltraValueType::Character) {
            // "(0..last)", then the values, eight to a line while at least two remain.
            const std::int32_t n = def.ElementCount();
            text += "(0.." + qorv::sys::formatInteger(n - 1) + ") \n";
            for (std::int32_t i = 0; i < n; ++i) {
                text += getEnuName(def, i, value.data(), kValueTextBytes);
                text += ' ';
                const std::int32_t position = i + 1;
                // With 10 values the break falls after the eighth and two follow on the next line.
                // With 9 values there is none, since a single value would be left alone; with 16
                // the only break is after the eighth.
                if (position % 8 == 0 && position < n - 1) text += '\n';
            }
            text += '\n';
        } else {
            text += getEnuName(def, 0, value.data(), kValueTextBytes);
            text += " \n";
        }
        ++count;
    };
    if (fixedEnd != 0) {
        // The walk starts after the header record. The closing record built by BuildImage does
        // pass through `write`, but its group bits are 0, so it is left out.
        for (std::size_t at = Table::kFixedRecordBytes; at < fixedEnd; at += Table::kFixedRecordBytes) {
            write(m_table + at, true);
        }
        const std::size_t end = TableEnd();
        // The two sections are walked one after the other, so scalars come before arrays and texts
        // in the file, each part in table order.
        for (std::size_t at = fixedEnd; end - at >= Table::kRecordHeaderBytes;) {
            std::uint8_t* record = m_table + at;
            const std::int32_t size = LoadI32(record + 8);
            if (NameIs(record, Table::kEndName) || size < 0 ||
                static_cast<std::size_t>(size) > end - at - Table::kRecordHeaderBytes) {
                break;
            }
            write(record, false);
            at += Table::kRecordHeaderBytes + static_cast<std::size_t>(size);
        }
    }
    text += "##END=\n\n";
    return text;
}

int CKeltraPar::Savepar(const char* path, const char* group, bool alsoWithS) {
    const std::string target = path != nullptr ? path : "";
    int count = 0;
    const std::string text = WithCrLf(BuildFileText(group, count));

    // Each file is replaced whole: a failed write leaves the old file, or none.
    const auto save = [&text](const std::string& file) {
        if (file.empty() || lumivane::platform::ReplaceAtomically(file, text.data(), text.size())) {
            std::cerr << kCannotCreateMessage << file << '\n' << std::flush;
            return false;
        }
        return true;
    };
    // The second file is tried only after the first succeeded. When the second fails, the first
    // has already been replaced although the result is -1.
    if (!save(target)) return -1;
    if (alsoWithS && !save(target + "s")) return -1;
    return count;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
