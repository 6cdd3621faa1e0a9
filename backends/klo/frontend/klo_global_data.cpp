/*
 * Finds tagged items in a global-data payload and decodes them into typed values.
 * FindGlobalDataItem walks the length-prefixed items and hands out a view of the one wanted; the
 * parameter and instrument readers then decode such a view by the same item offsets. Parameter
 * values are split into an integer and a floating-point list by a kind map. The instrument reader
 * tests its bounds itself, so that a bad count gives its own exception instead of a record fault.
 * The ion source, method folder and component value functions stand apart from this walk and share
 * no state with it.
 */
#include "backends/klo/frontend/klo_global_data.h"

#include <algorithm>
#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <typeinfo>

#include "backends/klo/frontend/klo_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/sysutils/src/lib/number_text.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"
#include "platform/files/folder_entries.h"

namespace QORV {
namespace OMRA {
namespace KLO {

namespace {

using GVL::GENERIC::BinaryBase;
using GVL::GENERIC::CBinary;
using GVL::GENERIC::IHeapBinary;
using GVL::GENERIC::RecordView;

constexpr uint32_t kInstrumentInformationMagicValue = 0xAB03D4E9u;
constexpr uint32_t kInstrumentInformationVersion = 1;
constexpr const char* kUninterpretableInstrumentInformation =
    "unable to interpret instrument information data";
/// Item offset of the count of a parameter-values or instrument-information item, and of its data.
constexpr uint64_t kItemCountOffset = 8;
constexpr uint64_t kItemDataOffset = 12;
// The walk looks at an item only while more than this many bytes remain before the end.
constexpr uint64_t kItemHeadBytes = 8;

/// Restores a stream's format flags when the reads between end, also by an exception.
class FormatFlagsGuard {
public:
    // Keeps a reference to the stream, so the stream must outlive the guard.
    explicit FormatFlagsGuard(BinaryBase& stream) : m_stream(stream), m_saved(stream.FormatFlags) {}
    FormatFlagsGuard(const FormatFlagsGuard&) = delete;
    FormatFlagsGuard& operator=(const FormatFlagsGuard&) = delete;
    ~FormatFlagsGuard() { m_stream.FormatFlags = m_saved; }

private:
    BinaryBase& m_stream;
    int32_t m_saved;
};

/// Whether `name` ends in `suffix`, ASCII letters compared without regard to case.
bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
    // Keeps the iterator subtraction below from reaching before the start of the name.
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) {
                              return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                          };
                          return lower(a) == lower(b);
                      });
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Raises the type a failed boost::lexical_cast from string to float raises, so one handler covers
// both.
[[noreturn]] void ThrowNotANumber() { throw boost::bad_lexical_cast(typeid(std::string), typeid(float)); }

}  // namespace

const GVL::GENERIC::CMagicNumber& InstrumentInformationMagic() {
    static const GVL::GENERIC::CMagicNumber magic(kInstrumentInformationMagicValue,
                                                  "InstrumentInformationMN");
    return magic;
}

void ThrowKloPayloadFault(const GVL::GENERIC::RecordFault& fault) { ThrowKloRecordFault(fault); }

// Returns the first item with the tag; a later duplicate is never reached. The view starts at the
// item's own head, so the item offsets 8 and 12 count from there.
std::optional<RecordView> FindGlobalDataItem(const CBinary& globalData, uint16_t tag) {
    // The structure follows the 4-byte layout word of the payload: offsets in faults are the
    // payload's.
    const RecordView structure(globalData.GetData(), globalData.GetSize(), "global data",
                               ThrowKloPayloadFault, 4);
    const uint64_t length = structure.Load<uint32_t>(0);
    // A length beyond the bytes held does not take the walk outside them.
    const uint64_t end = std::min<uint64_t>(length, structure.size());
    uint64_t position = kFirstGlobalItemOffset;
    // With an end of 100, an item at 91 is still looked at and one at 92 is not.
    while (position + kItemHeadBytes < end) {
        const uint16_t itemLength = structure.Load<uint16_t>(position);
        // A zero length would leave the position where it is and the loop would never end.
        if (itemLength == 0) break;
        if (structure.Load<uint16_t>(position + 2) == tag) return structure.Sub(position, itemLength);
        position += itemLength;
    }
    return std::nullopt;
}

// Appends to both lists without clearing them; the callers do that. After the count come pairs of
// 8 bytes, a 32-bit id and a 32-bit value: a count of 3 needs 24 bytes from offset 12, with pairs
// at 12, 20 and 28.
void SplitVarValues(const RecordView& item, DoubleValueList& doubles, IntValueList& ints,
                    const ParameterKindMap& kinds) {
    const uint64_t count = item.Load<uint32_t>(kItemCountOffset);
    // The count is held in 64 bits, so even 0xFFFFFFFF times 8 does not wrap.
    const uint64_t pairBytes = count * 8;
    // Demands the room for all pairs at once, so a count too large is refused before the lists
    // change.
    item.Require(kItemDataOffset, pairBytes);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = kItemDataOffset + 8 * i;
        const int32_t id = static_cast<int32_t>(item.Load<uint32_t>(at));
        const auto kind = kinds.find(id);
        // An id the map does not know is skipped without an error.
        if (kind == kinds.end()) continue;
        // Any kind other than kIntParameter has its four bytes read as a float.
        if (kind->second == kIntParameter)
            ints.emplace_back(id, item.Load<int32_t>(at + 4));
        else
            doubles.emplace_back(id, static_cast<double>(item.Load<float>(at + 4)));
    }
}

// Both lists are emptied first, so a payload without the item gives empty lists, not values from
// an earlier call.
void ExtractAnalysisVarValues(const CBinary& globalData, DoubleValueList& doubles, IntValueList& ints,
                              const ParameterKindMap& kinds) {
    doubles.clear();
    ints.clear();
    const std::optional<RecordView> item = FindGlobalDataItem(globalData, kParameterValuesTag);
    if (item) SplitVarValues(*item, doubles, ints, kinds);
}

void ExtractSpectrumVarValues(const std::optional<RecordView>& valuesItem, DoubleValueList& doubles,
                              IntValueList& ints, const ParameterKindMap& kinds) {
    doubles.clear();
    ints.clear();
    if (valuesItem) SplitVarValues(*valuesItem, doubles, ints, kinds);
}

// Returns false when the item is absent. The caller's record is assigned only after every field
// was read, so an exception leaves it as it was.
bool ReadInstrumentInformation(const CBinary& globalData, CInstrumentInformation& record) {
    const std::optional<RecordView> item = FindGlobalDataItem(globalData, kInstrumentInformationTag);
    if (!item) return false;
    // The blob count is checked against the item before anything is read from the blob.
    if (!item->Holds(kItemCountOffset, 4))
        throw CInstrumentInformationException(1, kUninterpretableInstrumentInformation);
    // The count is in 4-byte units: 5 means 20 bytes. Widening before the multiplication matters,
    // since 0x40000000 times 4 would wrap to 0 in 32 bits and pass the check below.
    const uint64_t blobBytes = uint64_t{item->Load<uint32_t>(kItemCountOffset)} * 4;
    if (!item->Holds(kItemDataOffset, blobBytes))
        throw CInstrumentInformationException(1, kUninterpretableInstrumentInformation);

    // The narrowing loses nothing: the blob lies within an item whose length came from 16 bits.
    IHeapBinary in(item->Bytes(kItemDataOffset, blobBytes), static_cast<uint32_t>(blobBytes));
    uint32_t magic = 0;
    in >> magic;
    InstrumentInformationMagic().AssertMagicIs(magic);
    uint32_t version = 0;
    in >> version;
    if (version != kInstrumentInformationVersion)
        throw CInstrumentInformationException(1, kUninterpretableInstrumentInformation);

    CInstrumentInformation read;
    {
        const FormatFlagsGuard restore(in);
        // Swaps 64-bit for 32-bit storage alignment and leaves the other flags alone.
        in.FormatFlags = (in.FormatFlags & ~BinaryBase::StorageAlignment64) | BinaryBase::StorageAlignment32;
        in >> read.number1 >> read.number2 >> read.text1 >> read.text2 >> read.instrumentName;
    }
    record = std::move(read);
    return true;
}

// The comparison is exact, case included. An unknown label gives 0, the same as CAESIUM and NONE.
int32_t IonSourceCodeOf(const std::string& label) {
    static const std::pair<std::string, int32_t> kIonSources[] = {
        {"ESI", 1},  {"APCI", 2},     {"NanoESI, off-line", 3}, {"NanoESI, on-line", 4},
        {"APPI", 5}, {"AP MALDI", 6}, {"CAESIUM", 0},           {"NONE", 0},
    };
    for (const auto& source : kIonSources)
        if (source.first == label) return source.second;
    return 0;
}

std::string FindMethodFolder(const std::string& folder) {
    if (folder.empty()) return std::string();
    std::vector<lumivane::platform::FolderEntry> entries;
    std::error_code error;
    if (!lumivane::platform::ReadFolderEntries(folder, entries, error)) return std::string();
    // The suffix is the outer loop, so a .ms folder wins over a .m folder listed before it.
    for (std::string_view suffix : {std::string_view(".ms"), std::string_view(".m")}) {
        for (const lumivane::platform::FolderEntry& entry : entries)
            if (entry.kind == lumivane::platform::FolderEntryKind::Folder &&
                EndsWithNoCase(entry.name, suffix))
                return entry.name;
    }
    return std::string();
}

// Blanks around the number are dropped, but the rest must be a number as a whole: " +1.5 " gives
// 1.5, while "1.5 V" throws.
float ParseComponentValue(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    const std::string_view trimmed(text.data() + first, last - first);
    const qorv::sys::ParsedNumber<double> parsed = qorv::sys::parseReal(
        trimmed, qorv::sys::NumberTextOptions().WholeText().LeadingPlus().NanAndInfinity());
    if (!parsed.ok()) ThrowNotANumber();
    // A finite value the float cannot hold does not convert either.
    if (std::isfinite(parsed.value) && std::fabs(parsed.value) > double{std::numeric_limits<float>::max()})
        ThrowNotANumber();
    // NaN and infinities get here because the range check covers finite values only. 1e39 was
    // refused above, whereas 1e-60 becomes 0.
    return static_cast<float>(parsed.value);
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
