/*
 * Writes and reads the two stored forms of the MS/MS record and converts the tree form into the
 * flat one. File-local helpers frame pairs, pair lists, nodes and float arrays; Serialize and
 * Deserialize call them in mirrored order, so a change of field order on one side needs the same
 * change on the other. Whether pairs carry a tag depends on the stream's FormatFlags, which the
 * record methods clear of tagging before a helper consults them. Deserialize fills a local object
 * and moves it into *this last, so an exception midway leaves the old contents in place.
 */
#include "omra/src/omrageneric/enhanced_msms_data.h"

#include "foundation/gvl/src/generic/history_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "omra/src/omrabase/omra_exception.h"
#include "omra/src/omrageneric/record_io.h"

namespace QORV {
namespace OMRA {

using GVL::GENERIC::BinaryBase;
using GVL::GENERIC::CArrayMagic;
using GVL::GENERIC::CGuid;
using GVL::GENERIC::CMagicNumber;
using GVL::GENERIC::CVersionNumber;
using GVL::GENERIC::IBinaryBase;
using GVL::GENERIC::IHistoryBinary;
using GVL::GENERIC::OBinaryBase;
using GVL::GENERIC::ReadCollectionHeader;
using GVL::GENERIC::WriteCollectionHeader;

namespace {

// Leads a tree record. EnhancedMSMSData::Deserialize compares its 32-bit value with the first word
// of the stream to tell the current form from the bare node array.
const CMagicNumber& TreeMagic() {
    static const CMagicNumber magic("EnhancedMSMS");
    return magic;
}

const CMagicNumber& FlatMagic() {
    static const CMagicNumber magic("EnhancedMSMSDataEx");
    return magic;
}

const CMagicNumber& NodeMagic() {
    static const CMagicNumber magic("EnhancedMSMSDataNode");
    return magic;
}

/// The tag of one element of a pair array ("Tuple" and the element count 2).
const CMagicNumber& PairTagMagic() {
    static const CMagicNumber magic("Tuple_2");
    return magic;
}

// Built on use, so that a static initialiser elsewhere may already read and write records.
CVersionNumber Version10() { return CVersionNumber(1, 0); }
CVersionNumber Version11() { return CVersionNumber(1, 1); }

bool PairsTagged(const BinaryBase& stream) { return (stream.FormatFlags & BinaryBase::TupleTagged) != 0; }

// Writes the two values without a tag; a caller that supports tagged streams has to write
// PairTagMagic first.
void WritePair(OBinaryBase& out, const EnhancedMSMSPair& pair) { out << pair.first << pair.second; }

EnhancedMSMSPair ReadPair(IBinaryBase& in) {
    EnhancedMSMSPair pair;
    in >> pair.first >> pair.second;
    return pair;
}

// The tag is decided once from the stream's flags, so all elements of one list are framed alike.
// An empty list still writes its header with count 0.
void WritePairList(OBinaryBase& out, const std::vector<EnhancedMSMSPair>& pairs) {
    WriteCollectionHeader(out, CArrayMagic(), detail::CountToWrite(pairs.size()));
    const bool tagged = PairsTagged(out);
    for (const EnhancedMSMSPair& pair : pairs) {
        if (tagged) out << PairTagMagic();
        WritePair(out, pair);
    }
}

std::vector<EnhancedMSMSPair> ReadPairList(IBinaryBase& in) {
    const bool tagged = PairsTagged(in);
    // The last argument is the least size of one stored element: two 4-byte integers make 8, and a
    // 4-byte tag in front makes 12.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), tagged ? 12 : 8);
    std::vector<EnhancedMSMSPair> pairs;
    detail::ReserveForRead(pairs, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (tagged) in >> PairTagMagic();
        pairs.push_back(ReadPair(in));
    }
    return pairs;
}

// A stored node takes at least its magic, its version and three values with empty arrays.
constexpr uint32_t kMinNodeBytes = 4 + 4 + 3 * (4 + 4 + 4);

void WriteNodes(OBinaryBase& out, const std::vector<EnhancedMSMSDataNode>& nodes) {
    WriteCollectionHeader(out, CArrayMagic(), detail::CountToWrite(nodes.size()));
    for (const EnhancedMSMSDataNode& node : nodes) node.Serialize(out);
}

std::vector<EnhancedMSMSDataNode> ReadNodes(IBinaryBase& in) {
    // kMinNodeBytes comes to 4 + 4 + 3 * 12 = 44, the size of a node whose three arrays are empty
    // and counted in 4 bytes. It has to follow any change to the node layout.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), kMinNodeBytes);
    std::vector<EnhancedMSMSDataNode> nodes;
    detail::ReserveForRead(nodes, count);
    for (uint32_t i = 0; i < count; ++i) {
        EnhancedMSMSDataNode node;
        node.Deserialize(in);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// An array of float arrays: "CArray", the number of arrays, each array in its own "CArray".
void WriteFloatArrays(OBinaryBase& out, const std::vector<std::vector<float>>& arrays) {
    WriteCollectionHeader(out, CArrayMagic(), detail::CountToWrite(arrays.size()));
    for (const std::vector<float>& array : arrays) detail::WriteNumberArray(out, array);
}

// Reads the outer header itself and leaves each inner header to ReadNumberArray, so inner arrays
// may differ in length or be empty.
std::vector<std::vector<float>> ReadFloatArrays(IBinaryBase& in) {
    // Each inner array takes at least its magic and a 4-byte count.
    const uint32_t count = ReadCollectionHeader(in, CArrayMagic(), 8);
    std::vector<std::vector<float>> arrays;
    detail::ReserveForRead(arrays, count);
    for (uint32_t i = 0; i < count; ++i) arrays.push_back(detail::ReadNumberArray<float>(in));
    return arrays;
}

}  // namespace

// ---- node ----------------------------------------------------------------------------------

void EnhancedMSMSDataNode::Serialize(OBinaryBase& out) const {
    // The version is fixed at 1.1 whatever form the node was read from, so a node loaded from
    // version 1.0 is stored again with float arrays.
    out << NodeMagic() << Version11();
    out << value1;
    detail::WriteNumberArray(out, array1);
    out << value2;
    detail::WriteNumberArray(out, array2);
    out << value3;
    detail::WriteNumberArray(out, array3);
}

void EnhancedMSMSDataNode::Deserialize(IBinaryBase& in) {
    in >> NodeMagic();
    CVersionNumber version;
    in >> version;
    EnhancedMSMSDataNode read;
    if (version == Version11()) {
        in >> read.value1;
        read.array1 = detail::ReadNumberArray<float>(in);
        in >> read.value2;
        read.array2 = detail::ReadNumberArray<float>(in);
        in >> read.value3;
        read.array3 = detail::ReadNumberArray<float>(in);
    } else if (version == Version10()) {
        // The first form stored the arrays as doubles.
        in >> read.value1;
        // The first template argument is the element type kept in memory, the second the one in
        // the stream. Reading these arrays as floats would take half of each element's bytes and
        // misplace all fields after it.
        read.array1 = detail::ReadNumberArray<float, double>(in);
        in >> read.value2;
        read.array2 = detail::ReadNumberArray<float, double>(in);
        in >> read.value3;
        read.array3 = detail::ReadNumberArray<float, double>(in);
    } else {
        throw COMRAVersionException(OmraError::UnsupportedVersion, __FILE__, __LINE__,
                                    "EnhancedMSMSDataNode::Deserialize", version.GetMajorNumber(),
                                    version.GetMinorNumber());
    }
    *this = std::move(read);
}

// Floats are compared exactly and without tolerance, so a node holding a NaN differs even from its
// own copy.
bool EnhancedMSMSDataNode::operator==(const EnhancedMSMSDataNode& other) const {
    return value1 == other.value1 && array1 == other.array1 && value2 == other.value2 &&
           array2 == other.array2 && value3 == other.value3 && array3 == other.array3;
}

// ---- tree form -----------------------------------------------------------------------------

const std::string& EnhancedMSMSData::GetTypeGuidString() {
    static const std::string text("BF94F629-5E79-482A-B9A4-0EE3D67D71AC");
    return text;
}

CGuid EnhancedMSMSData::GetTypeGuid() const { return CGuid(GetTypeGuidString()); }

void EnhancedMSMSData::Serialize(OBinaryBase& out) const {
    // Has to precede WritePairList, which looks at the flags. No guard restores them here, so the
    // stream keeps the changed flags after the call.
    detail::ClearTupleTagging(out);
    out << TreeMagic() << Version11();
    out << m_value;
    WritePair(out, m_firstPair);
    WritePair(out, m_secondPair);
    WriteNodes(out, m_nodes);
    WritePairList(out, m_pairList);
}

void EnhancedMSMSData::Deserialize(IBinaryBase& in) {
    const detail::FormatFlagsGuard restoreFlags(in);
    // Keeps the bytes it hands out, because the first word must be examined before the form is
    // known and one of the two forms needs that word again.
    IHistoryBinary history(in, true);
    // The history stream reads with the source's flags, so sizes are read in the width the
    // record was written with.
    history.FormatFlags = in.FormatFlags;

    uint32_t magic = 0;
    history >> magic;
    EnhancedMSMSData read;
    if (magic == TreeMagic().GetValue()) {
        // The magic is consumed and no rewind follows in this branch, so the rest of the record
        // need not be kept.
        history.SetKeep(false);
        detail::ClearTupleTagging(history);
        // Reads against a fixed expected version instead of into a variable, so this form has no
        // branch for older layouts as the node has.
        history >> Version11();
        history >> read.m_value;
        read.m_firstPair = ReadPair(history);
        read.m_secondPair = ReadPair(history);
        read.m_nodes = ReadNodes(history);
        read.m_pairList = ReadPairList(history);
    } else if (magic == CArrayMagic().GetValue()) {
        // The oldest form: a bare node array.
        history.SetReadPos(0);
        history.SetKeep(false);
        read.m_nodes = ReadNodes(history);
    } else {
        // The word matches neither form, so this call raises and the assignment below is not
        // reached.
        TreeMagic().AssertMagicIs(magic);
    }
    *this = std::move(read);
}

// ---- flat form -----------------------------------------------------------------------------

EnhancedMSMSDataEx::EnhancedMSMSDataEx() {
    m_values1.reserve(2);
    m_arrays1.reserve(2);
    m_values2.reserve(2);
    m_arrays2.reserve(2);
    m_values3.reserve(2);
    m_arrays3.reserve(2);
    m_pairList.reserve(2);
}

// Node i ends up at index i of each value and array vector, which is what ties the groups
// together. Two nodes with value1 3 and 7 give m_values1 {3, 7}, and m_arrays1[1] is then the
// array1 of the second node.
EnhancedMSMSDataEx::EnhancedMSMSDataEx(const EnhancedMSMSData& data)
    : m_value(data.GetValue()),
      m_firstPair(data.GetFirstPair()),
      m_secondPair(data.GetSecondPair()),
      m_pairList(data.GetPairList()) {
    const std::vector<EnhancedMSMSDataNode>& nodes = data.GetNodes();
    m_values1.reserve(nodes.size());
    m_arrays1.reserve(nodes.size());
    m_values2.reserve(nodes.size());
    m_arrays2.reserve(nodes.size());
    m_values3.reserve(nodes.size());
    m_arrays3.reserve(nodes.size());
    for (const EnhancedMSMSDataNode& node : nodes) {
        m_values1.push_back(node.value1);
        m_arrays1.push_back(node.array1);
        m_values2.push_back(node.value2);
        m_arrays2.push_back(node.array2);
        m_values3.push_back(node.value3);
        m_arrays3.push_back(node.array3);
    }
}

const std::string& EnhancedMSMSDataEx::GetTypeGuidString() {
    static const std::string text("7F5B1FE6-8386-46A9-AF97-EB79CA9CC248");
    return text;
}

CGuid EnhancedMSMSDataEx::GetTypeGuid() const { return CGuid(GetTypeGuidString()); }

void EnhancedMSMSDataEx::Serialize(OBinaryBase& out) const {
    detail::ClearTupleTagging(out);
    out << FlatMagic() << Version11();
    out << m_value;
    // Taken after ClearTupleTagging, so it reflects the flags that WritePairList will see further
    // down, and the single pairs and the list agree on their framing.
    const bool tagged = PairsTagged(out);
    if (tagged) out << PairTagMagic();
    WritePair(out, m_firstPair);
    if (tagged) out << PairTagMagic();
    WritePair(out, m_secondPair);
    // Values and arrays alternate group by group, and each vector carries its own count.
    // Deserialize relies on exactly this order.
    detail::WriteNumberArray(out, m_values1);
    WriteFloatArrays(out, m_arrays1);
    detail::WriteNumberArray(out, m_values2);
    WriteFloatArrays(out, m_arrays2);
    detail::WriteNumberArray(out, m_values3);
    WriteFloatArrays(out, m_arrays3);
    WritePairList(out, m_pairList);
}

void EnhancedMSMSDataEx::Deserialize(IBinaryBase& in) {
    const detail::FormatFlagsGuard restoreFlags(in);
    in >> FlatMagic();
    CVersionNumber version;
    in >> version;
    // Leaves before anything is assigned; the guard above still puts the stream's flags back.
    if (version.AsLong() < Version10().AsLong()) return;

    // Clears the flags on the source itself, unlike the tree form, which clears them on its
    // history stream. The guard undoes this on return or exception.
    detail::ClearTupleTagging(in);
    const bool tagged = PairsTagged(in);
    EnhancedMSMSDataEx read;
    in >> read.m_value;
    if (tagged) in >> PairTagMagic();
    read.m_firstPair = ReadPair(in);
    if (tagged) in >> PairTagMagic();
    read.m_secondPair = ReadPair(in);
    read.m_values1 = detail::ReadNumberArray<int32_t>(in);
    read.m_arrays1 = ReadFloatArrays(in);
    read.m_values2 = detail::ReadNumberArray<int32_t>(in);
    read.m_arrays2 = ReadFloatArrays(in);
    read.m_values3 = detail::ReadNumberArray<int32_t>(in);
    read.m_arrays3 = ReadFloatArrays(in);
    read.m_pairList = ReadPairList(in);
    // Only values2 is translated, and only for version 1.0: {5, 1, 6} becomes {128, 1, 256}, while
    // in a 1.1 record a 5 stays 5. Widening the version test would alter codes already stored in
    // the new numbering.
    if (version == Version10()) {
        // Version 1.0 stored the activation codes 128 and 256 as 5 and 6.
        for (int32_t& code : read.m_values2) {
            if (code == 5) {
                code = 128;
            } else if (code == 6) {
                code = 256;
            }
        }
    }
    *this = std::move(read);
}

}  // namespace OMRA
}  // namespace QORV
