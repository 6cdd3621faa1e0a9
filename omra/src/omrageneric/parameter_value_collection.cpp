/*
 * Stores and reads back lists of (identifier, value) pairs, using one template body whose
 * type-dependent parts come from CollectionTraits. Serialize and Deserialize follow the same
 * sequence of magic, version, tuple tagging, collection header and pairs, so a change to one needs
 * the matching change in the other. Both change the stream's flags under a FormatFlagsGuard, which
 * hands the caller's flags back on exit. The lookups all end in one linear search, FindFirst.
 */
#include "omra/src/omrageneric/parameter_value_collection.h"

#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "omra/src/omrageneric/record_io.h"

namespace QORV {
namespace OMRA {

using GVL::GENERIC::BinaryBase;
using GVL::GENERIC::CArrayMagic;
using GVL::GENERIC::CGuid;
using GVL::GENERIC::CMagicNumber;
using GVL::GENERIC::CVersionNumber;
using GVL::GENERIC::IBinaryBase;
using GVL::GENERIC::OBinaryBase;
using GVL::GENERIC::ReadCollectionHeader;
using GVL::GENERIC::WriteCollectionHeader;

namespace {

// The name magics of the family, registered with the magic-number name table at load. Three
// have no collection class; their names only serve error messages.
constexpr const char* kInt32Name = "ParameterValueCollectionExInt32";
constexpr const char* kReal64Name = "ParameterValueCollectionExReal64";
constexpr const char* kVecReal64Name = "ParameterValueCollectionExVecReal64";

const struct RegisterCollectionMagicNames {
    RegisterCollectionMagicNames() {
        for (const char* name :
             {kInt32Name, kReal64Name, "ParameterValueCollectionExString",
              "ParameterValueCollectionExVecInt32", kVecReal64Name, "ParameterValueCollectionExVecString"}) {
            CMagicNumber::RegisterName(CMagicNumber::ComputeHash(name), name);
        }
    }
} g_registerCollectionMagicNames;

/// What differs between the value types: type GUID, magic, the least number of bytes a stored
/// pair takes, and how one value is written and read.
template <class T>
struct CollectionTraits;

template <>
struct CollectionTraits<int32_t> {
    static constexpr const char* kGuid = "2A1B7298-02B6-4384-BC47-912342E9A59E";
    static constexpr const char* kMagicName = kInt32Name;
    // The identifier and the value take 4 bytes each.
    static uint32_t MinPairBytes(const BinaryBase&) { return 8; }
    static void Write(OBinaryBase& out, int32_t value) { out << value; }
    static void Read(IBinaryBase& in, int32_t& value) { in >> value; }
};

template <>
struct CollectionTraits<double> {
    static constexpr const char* kGuid = "F5CA6623-AB07-4F35-9C53-0461C9140534";
    static constexpr const char* kMagicName = kReal64Name;
    // 4 bytes of identifier plus 8 bytes of double.
    static uint32_t MinPairBytes(const BinaryBase&) { return 12; }
    static void Write(OBinaryBase& out, double value) { out << value; }
    static void Read(IBinaryBase& in, double& value) { in >> value; }
};

template <>
struct CollectionTraits<std::vector<double>> {
    static constexpr const char* kGuid = "EC8600F5-471D-4233-A9D7-38EE94935E86";
    static constexpr const char* kMagicName = kVecReal64Name;
    // Identifier, "CArray" and the count of an empty array.
    static uint32_t MinPairBytes(const BinaryBase& stream) {
        // Identifier, magic and count take 4 + 4 + 4 = 12 bytes; under StorageAlignment64 the
        // count takes 8, which makes 16.
        return stream.HasStorageAlignment64() ? 16 : 12;
    }
    static void Write(OBinaryBase& out, const std::vector<double>& value) {
        detail::WriteNumberArray(out, value);
    }
    static void Read(IBinaryBase& in, std::vector<double>& value) {
        value = detail::ReadNumberArray<double>(in);
    }
};

template <class T>
const CMagicNumber& CollectionMagic() {
    // Built on the first call for each T, so the name is turned into a magic once and the object
    // exists even when a static initialiser elsewhere asks for it.
    static const CMagicNumber magic(CollectionTraits<T>::kMagicName);
    return magic;
}

/// The first version read in the current layout.
constexpr uint32_t kVersion10 = 0x00010000u;

// Linear search in stored order, so the earliest of several equal identifiers wins: with (7, 1.5)
// and (7, 2.5) stored, id 7 gives 1.5.
template <class T>
bool FindFirst(const std::vector<std::pair<int32_t, T>>& pairs, int32_t id, T& value) {
    for (const auto& pair : pairs) {
        if (pair.first == id) {
            value = pair.second;
            return true;
        }
    }
    return false;
}

}  // namespace

bool Find(const std::vector<std::pair<int32_t, int32_t>>& pairs, int32_t id, int32_t& value) {
    return FindFirst(pairs, id, value);
}

bool Find(const std::vector<std::pair<int32_t, double>>& pairs, int32_t id, double& value) {
    return FindFirst(pairs, id, value);
}

bool Find(const std::vector<std::pair<int32_t, std::vector<double>>>& pairs, int32_t id,
          std::vector<double>& value) {
    return FindFirst(pairs, id, value);
}

template <class T>
const std::string& ParameterValueCollectionEx<T>::GetTypeGuidString() {
    static const std::string text(CollectionTraits<T>::kGuid);
    return text;
}

template <class T>
CGuid ParameterValueCollectionEx<T>::GetTypeGuid() const {
    return CGuid(GetTypeGuidString());
}

template <class T>
void ParameterValueCollectionEx<T>::Serialize(OBinaryBase& out) const {
    const detail::FormatFlagsGuard flags(out);
    out << CollectionMagic<T>() << CVersionNumber(1, 0);
    // The guard has already saved the flags word, so this setting lasts only until the function
    // ends.
    detail::ClearTupleTagging(out);
    WriteCollectionHeader(out, CArrayMagic(), detail::CountToWrite(this->size()));
    for (const Pair& pair : *this) {
        out << pair.first;
        CollectionTraits<T>::Write(out, pair.second);
    }
}

template <class T>
void ParameterValueCollectionEx<T>::Deserialize(IBinaryBase& in) {
    const detail::FormatFlagsGuard flags(in);
    in >> CollectionMagic<T>();
    CVersionNumber version;
    in >> version;
    // This early return leaves the stream just past the version; the bytes of the older record's
    // body are not skipped.
    if (version.AsLong() < kVersion10) {
        return;
    }
    detail::ClearTupleTagging(in);
    // The count is checked against the bytes left before room is reserved.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), CollectionTraits<T>::MinPairBytes(in));
    PairVector pairs;
    // The byte check alone does not bound memory, because a pair can take more room in memory than
    // its least stored size. A count of 10000 reserves 4096 pairs, and the vector grows from there
    // as pairs arrive.
    detail::ReserveForRead(pairs, count);
    for (uint32_t i = 0; i < count; ++i) {
        Pair pair;
        in >> pair.first;
        CollectionTraits<T>::Read(in, pair.second);
        // Moving hands over the buffer of a vector value instead of copying its doubles.
        pairs.push_back(std::move(pair));
    }
    // Reached only when no read threw. The swap copies no pairs, and the previous ones are
    // released with the local vector.
    static_cast<PairVector&>(*this).swap(pairs);
}

template <class T>
bool ParameterValueCollectionEx<T>::Find(int32_t id, T& value) const {
    // The qualification is needed because the member Find hides the free overloads inside the
    // class; T then selects the overload.
    return OMRA::Find(static_cast<const PairVector&>(*this), id, value);
}

// The member bodies are visible only in this source file, so other sources can link against these
// three types alone. A further value type needs a CollectionTraits specialisation, a free Find
// overload, a line here and an extern declaration in the header.
template class ParameterValueCollectionEx<int32_t>;
template class ParameterValueCollectionEx<double>;
template class ParameterValueCollectionEx<std::vector<double>>;

}  // namespace OMRA
}  // namespace QORV
