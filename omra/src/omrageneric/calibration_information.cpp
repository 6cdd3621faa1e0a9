/*
 * Stores calibration informations in GVL binary streams and reads them back, singly or as a map
 * keyed by spectrum type. Each kind writes its own magic and version, and the common form encloses
 * a complete base form ahead of its arrays. On reading, the leading magic is looked at first,
 * selects the class to create, and is then read again and checked by that object's Deserialize.
 * Items carry no names in the stream, so writer and reader must keep exactly the same field order.
 * Optional values depend on the stream's OptionalTagged flag, which Serialize and Deserialize set
 * before the first of them is handled.
 */
#include "omra/src/omrageneric/calibration_information.h"

#include <stdexcept>
#include <utility>

#include "foundation/gvl/src/generic/history_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "omra/src/omrageneric/record_io.h"

namespace QORV {
namespace OMRA {

using GVL::GENERIC::BinaryBase;
using GVL::GENERIC::CArrayMagic;
using GVL::GENERIC::CMagicNumber;
using GVL::GENERIC::CMapMagic;
using GVL::GENERIC::CVersionNumber;
using GVL::GENERIC::IBinaryBase;
using GVL::GENERIC::IHistoryBinary;
using GVL::GENERIC::OBinaryBase;
using GVL::GENERIC::ReadCollectionHeader;
using GVL::GENERIC::WriteCollectionHeader;

namespace {

// Built once, on first use, like the two magics below. The text determines the stored value, so
// changing it would stop existing records from being recognised.
const CMagicNumber& BaseMagic() {
    static const CMagicNumber magic("CalibrationInformationBaseImpl");
    return magic;
}

const CMagicNumber& CommonMagic() {
    static const CMagicNumber magic("CalibrationInformationCommonImpl");
    return magic;
}

const CMagicNumber& OptionalMagic() {
    static const CMagicNumber magic("Optional");
    return magic;
}

// Built on use, so that a static initialiser elsewhere may already read and write records.
CVersionNumber Version10() { return CVersionNumber(1, 0); }

// Combines with a bitwise or, so the stream's other format flags, such as the one that selects
// 8-byte sizes, stay as they are.
void SetOptionalTagging(BinaryBase& stream) { stream.FormatFlags |= BinaryBase::OptionalTagged; }

bool OptionalsTagged(const BinaryBase& stream) {
    return (stream.FormatFlags & BinaryBase::OptionalTagged) != 0;
}

// ---- optional values -----------------------------------------------------------------------

void WritePresence(OBinaryBase& out, bool present) {
    // The flag is consulted for each value, so it must be set before the first optional is
    // written. Reading such a record without the flag would take the tag's bytes for the presence
    // byte.
    if (OptionalsTagged(out)) out << OptionalMagic();
    out << present;
}

bool ReadPresence(IBinaryBase& in) {
    if (OptionalsTagged(in)) in >> OptionalMagic();
    bool present = false;
    in >> present;
    return present;
}

// An unset value writes its presence only, so the length of a record varies with the items that
// are set.
template <class T>
void WriteOptional(OBinaryBase& out, const std::optional<T>& value) {
    WritePresence(out, value.has_value());
    if (value) out << *value;
}

template <class T>
void ReadOptional(IBinaryBase& in, std::optional<T>& value) {
    // Absence is stored information too: a value held by the target beforehand has to be cleared,
    // not kept.
    if (!ReadPresence(in)) {
        value.reset();
        return;
    }
    // Read into a local first, so that a read that throws leaves the target unchanged.
    T read{};
    in >> read;
    value = read;
}

void WriteOptionalArray(OBinaryBase& out, const std::optional<std::vector<double>>& values) {
    WritePresence(out, values.has_value());
    if (values) detail::WriteNumberArray(out, *values);
}

void ReadOptionalArray(IBinaryBase& in, std::optional<std::vector<double>>& values) {
    if (!ReadPresence(in)) {
        values.reset();
        return;
    }
    values = detail::ReadNumberArray<double>(in);
}

// An empty list is not the same as an unset one: it is stored as present with a count of 0 and
// comes back as a set, empty vector.
void WriteOptionalArray(OBinaryBase& out, const std::optional<std::vector<std::string>>& texts) {
    WritePresence(out, texts.has_value());
    if (!texts) return;
    WriteCollectionHeader(out, CArrayMagic(), detail::CountToWrite(texts->size()));
    for (const std::string& text : *texts) out << text;
}

void ReadOptionalArray(IBinaryBase& in, std::optional<std::vector<std::string>>& texts) {
    if (!ReadPresence(in)) {
        texts.reset();
        return;
    }
    // A stored text takes at least its magic and a 4-byte size.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), 8);
    // The texts collect in a local vector and reach the caller's only after the last one was read.
    std::vector<std::string> read;
    detail::ReserveForRead(read, count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        in >> text;
        read.push_back(std::move(text));
    }
    texts = std::move(read);
}

// ---- map -----------------------------------------------------------------------------------

// A map entry takes at least its key (magic, version, four codes) and an information's magic
// and version.
constexpr uint32_t kMinMapEntryBytes = (4 + 4 + 4 * 4) + (4 + 4);

}  // namespace

// ---- base kind -----------------------------------------------------------------------------

void CalibrationInformationBaseImpl::SetSpectrumTypeKey(const SpectrumTypeKey& key) {
    // Turns a wildcard code into an unset item, so that the items record only what the key really
    // fixes. For example, a polarity of 254 clears the polarity item, while a polarity of 1 is
    // stored as 1. The level has a wildcard of its own, hence the third parameter.
    const auto assign = [](std::optional<int32_t>& item, int32_t code, int32_t any) {
        if (code == any) {
            item.reset();
        } else {
            item = code;
        }
    };
    assign(m_items.polarity, key.polarity, SpectrumTypeKey::kAnyCode);
    assign(m_items.acquisitionMode, key.acquisitionMode, SpectrumTypeKey::kAnyCode);
    assign(m_items.scanMode, key.scanMode, SpectrumTypeKey::kAnyCode);
    assign(m_items.msmsLevel, key.msmsLevel, SpectrumTypeKey::kAnyLevel);
}

// Starts from a default-constructed key, so an unset item shows up as that key's default code.
SpectrumTypeKey CalibrationInformationBaseImpl::GetSpectrumTypeKey() const {
    SpectrumTypeKey key;
    CopyCalibrationInformationValues(*this, key);
    return key;
}

// Expects the caller to have set OptionalTagged already, because the common kind embeds this form
// in the middle of its own record.
void CalibrationInformationBaseImpl::WriteBaseForm(OBinaryBase& out, const Items& items) {
    out << BaseMagic() << Version10();
    out << items.text1 << items.text2 << items.text3;
    out << items.integer1 << items.integer2;
    out << items.text4 << items.text5;
    WriteOptional(out, items.real1);
    WriteOptional(out, items.real2);
    WriteOptional(out, items.real3);
    out << items.text6 << items.text7 << items.text8;
    out << items.guid1 << items.guid2;
    // Scan mode comes before acquisition mode here, unlike in SetSpectrumTypeKey. All four items
    // are optional int32_t values, so swapping two of them on one side only would raise no error
    // and would silently exchange their codes.
    WriteOptional(out, items.polarity);
    WriteOptional(out, items.scanMode);
    WriteOptional(out, items.acquisitionMode);
    WriteOptional(out, items.msmsLevel);
}

// Returns a fresh Items instead of filling the member, which lets both Deserialize methods
// postpone their change until everything was read.
CalibrationInformationBaseImpl::Items CalibrationInformationBaseImpl::ReadBaseForm(IBinaryBase& in) {
    in >> BaseMagic();
    in >> Version10();
    Items items;
    in >> items.text1 >> items.text2 >> items.text3;
    in >> items.integer1 >> items.integer2;
    in >> items.text4 >> items.text5;
    ReadOptional(in, items.real1);
    ReadOptional(in, items.real2);
    ReadOptional(in, items.real3);
    in >> items.text6 >> items.text7 >> items.text8;
    in >> items.guid1 >> items.guid2;
    ReadOptional(in, items.polarity);
    ReadOptional(in, items.scanMode);
    ReadOptional(in, items.acquisitionMode);
    ReadOptional(in, items.msmsLevel);
    return items;
}

void CalibrationInformationBaseImpl::Serialize(OBinaryBase& out) const {
    SetOptionalTagging(out);
    WriteBaseForm(out, m_items);
}

void CalibrationInformationBaseImpl::Deserialize(IBinaryBase& in) {
    SetOptionalTagging(in);
    // The assignment runs only once ReadBaseForm has returned, so an exception keeps the old
    // items.
    m_items = ReadBaseForm(in);
}

// ---- common kind ---------------------------------------------------------------------------

void CalibrationInformationCommonImpl::Serialize(OBinaryBase& out) const {
    SetOptionalTagging(out);
    // This magic has to come first, since ReadCalibrationInformation tells the kinds apart by the
    // leading one. The base form then follows with its own magic and version.
    out << CommonMagic() << Version10();
    WriteBaseForm(out, m_items);
    WriteOptionalArray(out, m_arrays.real1);
    WriteOptionalArray(out, m_arrays.real2);
    WriteOptionalArray(out, m_arrays.real3);
    WriteOptionalArray(out, m_arrays.texts);
    WriteOptionalArray(out, m_arrays.real4);
    WriteOptionalArray(out, m_arrays.real5);
    WriteOptionalArray(out, m_arrays.real6);
}

void CalibrationInformationCommonImpl::Deserialize(IBinaryBase& in) {
    SetOptionalTagging(in);
    in >> CommonMagic();
    in >> Version10();
    // Items and arrays both wait in locals: a failure in, say, the last array must not leave new
    // items beside old arrays.
    Items items = ReadBaseForm(in);
    Arrays arrays;
    ReadOptionalArray(in, arrays.real1);
    ReadOptionalArray(in, arrays.real2);
    ReadOptionalArray(in, arrays.real3);
    ReadOptionalArray(in, arrays.texts);
    ReadOptionalArray(in, arrays.real4);
    ReadOptionalArray(in, arrays.real5);
    ReadOptionalArray(in, arrays.real6);
    // From here on nothing is read any more, so the two parts change together.
    m_items = std::move(items);
    m_arrays = std::move(arrays);
}

// ---- free operations -----------------------------------------------------------------------

std::shared_ptr<ICalibrationInformationCommon> CreateCalibrationInformationCommon() {
    return std::make_shared<CalibrationInformationCommonImpl>();
}

OBinaryBase& WriteCalibrationInformationBase(
    OBinaryBase& out, const std::shared_ptr<const ICalibrationInformationBase>& information) {
    // The interface is a virtual base, from which static_cast cannot go down to the
    // implementation. A null pointer gives a null result as well and ends in the same exception.
    // Serialize is virtual, so a common object writes its full form through this base pointer.
    const auto* implementation = dynamic_cast<const CalibrationInformationBaseImpl*>(information.get());
    if (implementation == nullptr) throw std::runtime_error("Unsupported implementation");
    implementation->Serialize(out);
    return out;
}

std::shared_ptr<ICalibrationInformationBase> ReadCalibrationInformation(IBinaryBase& in) {
    std::shared_ptr<CalibrationInformationBaseImpl> information;
    {
        // The inner block ends the history stream's life before the function returns, so its
        // destructor has handed the flags back by the time the caller reads on from the source.
        IHistoryBinary history(in, true);
        // The history stream reads with the source's flags: Serialize writes sizes in the width
        // of the stream's own flags, so a history stream left at its default (4-byte sizes)
        // could not read back what was written with 8-byte sizes. Its destructor hands the
        // flags, with OptionalTagged set, back to `in`.
        history.FormatFlags = in.FormatFlags;

        uint32_t magic = 0;
        history >> magic;
        // Goes back to the start because Deserialize expects to read the magic itself. Keeping is
        // needed only for this one step back and is switched off afterwards.
        history.SetReadPos(0);
        history.SetKeep(false);
        if (magic == BaseMagic().GetValue()) {
            information = std::make_shared<CalibrationInformationBaseImpl>();
        } else if (magic == CommonMagic().GetValue()) {
            information = std::make_shared<CalibrationInformationCommonImpl>();
        } else {
            throw std::runtime_error("Unsupported calibration information type for deserializati");
        }
        information->Deserialize(history);
    }
    return information;
}

CalibrationInformationMap ReadCalibrationInformationMap(
    IBinaryBase& in, const std::function<void(uint32_t entry, uint32_t count)>& beforeEntry) {
    // The minimum passed along is (4 + 4 + 16) + (4 + 4) = 32 bytes per entry.
    const uint32_t count = ReadCollectionHeader(in, CMapMagic(), kMinMapEntryBytes);
    CalibrationInformationMap map;
    for (uint32_t i = 0; i < count; ++i) {
        // An empty std::function would throw when called, hence the test. With a count of 3 the
        // callback receives (0, 3), (1, 3) and (2, 3).
        if (beforeEntry) beforeEntry(i, count);
        SpectrumTypeKey key;
        ReadSpectrumTypeKey(in, key);
        std::shared_ptr<ICalibrationInformationBase> information = ReadCalibrationInformation(in);
        // emplace leaves the existing entry in place when the key is already there, which would
        // hide the second information. The exception also discards the entries read so far, as the
        // map is local.
        if (!map.emplace(key, std::move(information)).second) {
            throw std::runtime_error("Could not read calibration information - entry double");
        }
    }
    return map;
}

OBinaryBase& WriteCalibrationInformationMap(OBinaryBase& out, const CalibrationInformationMap& map) {
    WriteCollectionHeader(out, CMapMagic(), detail::CountToWrite(map.size()));
    // An entry without a supported implementation throws only after the count and its key were
    // written.
    for (const auto& entry : map) {
        WriteSpectrumTypeKey(out, entry.first);
        WriteCalibrationInformationBase(out, entry.second);
    }
    return out;
}

// The Has tests are essential: Get returns 0 for an unset item, which would otherwise overwrite
// the caller's code with a 0 that looks like a real one.
void CopyCalibrationInformationValues(const ICalibrationInformationBase& information, SpectrumTypeKey& key) {
    if (information.HasPolarity()) key.polarity = information.GetPolarity();
    if (information.HasAcquisitionMode()) key.acquisitionMode = information.GetAcquisitionMode();
    if (information.HasScanMode()) key.scanMode = information.GetScanMode();
    if (information.HasMSMSLevel()) key.msmsLevel = information.GetMSMSLevel();
}

}  // namespace OMRA
}  // namespace QORV
