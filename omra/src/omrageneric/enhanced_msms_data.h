#pragma once
// Enhanced MS/MS data of an analysis: the tree form (EnhancedMSMSData with its nodes) and the
// flat form (EnhancedMSMSDataEx), both stored by containers as typed blobs.
//
// Stored forms (GVL framing; counts 4 bytes, or 8 under StorageAlignment64):
//   node      "EnhancedMSMSDataNode" 1.1, value1, array1, value2, array2, value3, array3;
//             each array "CArray", count, floats (version 1.0 stored doubles instead)
//   tree      "EnhancedMSMS" 1.1, value, first pair, second pair, the nodes as "CArray",
//             count, nodes; the pair list as "CArray", count, pairs. The oldest form is a bare
//             node array, which reads as a record with default scalars.
//   flat      "EnhancedMSMSDataEx" 1.1, value, first pair, second pair, values1, arrays1
//             ("CArray" of "CArray"s), values2, arrays2, values3, arrays3, the pair list
// Writers clear TupleTagged (and set TupleUntagged) in the stream's FormatFlags, so pairs carry
// no "Tuple_2" tag; readers restore the stream's flags when they are done.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/serializable_data.h"

namespace QORV {
namespace OMRA {

using EnhancedMSMSPair = std::pair<int32_t, int32_t>;

/// One node of the tree form: three groups of a value and an array.
class EnhancedMSMSDataNode {
public:
    EnhancedMSMSDataNode() = default;
    EnhancedMSMSDataNode(const EnhancedMSMSDataNode&) = default;
    EnhancedMSMSDataNode& operator=(const EnhancedMSMSDataNode&) = default;
    EnhancedMSMSDataNode(EnhancedMSMSDataNode&&) = default;
    EnhancedMSMSDataNode& operator=(EnhancedMSMSDataNode&&) = default;
    virtual ~EnhancedMSMSDataNode() = default;

    /// Writes the node in its version 1.1 form.
    void Serialize(GVL::GENERIC::OBinaryBase& out) const;
    /// Reads version 1.1, or 1.0 (whose doubles become floats); any other version raises
    /// COMRAVersionException 304 "EnhancedMSMSDataNode::Deserialize" with the version found.
    /// The node changes only when the whole node was read.
    void Deserialize(GVL::GENERIC::IBinaryBase& in);

    bool operator==(const EnhancedMSMSDataNode& other) const;
    bool operator!=(const EnhancedMSMSDataNode& other) const { return !(*this == other); }

    int32_t value1 = -1;
    std::vector<float> array1;
    int32_t value2 = -1;
    std::vector<float> array2;
    int32_t value3 = -1;
    std::vector<float> array3;
};

/// The tree form.
class EnhancedMSMSData : public ISerializableData {
public:
    EnhancedMSMSData() = default;
    EnhancedMSMSData(const EnhancedMSMSData&) = default;
    EnhancedMSMSData& operator=(const EnhancedMSMSData&) = default;
    EnhancedMSMSData(EnhancedMSMSData&&) = default;
    EnhancedMSMSData& operator=(EnhancedMSMSData&&) = default;
    ~EnhancedMSMSData() override = default;

    /// "BF94F629-5E79-482A-B9A4-0EE3D67D71AC".
    static const std::string& GetTypeGuidString();

    GVL::GENERIC::CGuid GetTypeGuid() const override;
    void Serialize(GVL::GENERIC::OBinaryBase& out) const override;
    /// Reads the current form (version exactly 1.1) or the bare node array; another leading
    /// magic raises GVL code 25. The record changes only when the whole record was read.
    void Deserialize(GVL::GENERIC::IBinaryBase& in) override;

    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    EnhancedMSMSPair GetFirstPair() const { return m_firstPair; }
    void SetFirstPair(const EnhancedMSMSPair& pair) { m_firstPair = pair; }
    EnhancedMSMSPair GetSecondPair() const { return m_secondPair; }
    void SetSecondPair(const EnhancedMSMSPair& pair) { m_secondPair = pair; }
    const std::vector<EnhancedMSMSDataNode>& GetNodes() const { return m_nodes; }
    void SetNodes(const std::vector<EnhancedMSMSDataNode>& nodes) { m_nodes = nodes; }
    const std::vector<EnhancedMSMSPair>& GetPairList() const { return m_pairList; }
    void SetPairList(const std::vector<EnhancedMSMSPair>& pairs) { m_pairList = pairs; }

private:
    int32_t m_value = -1;
    EnhancedMSMSPair m_firstPair{-1, -1};
    EnhancedMSMSPair m_secondPair{-1, -1};
    std::vector<EnhancedMSMSDataNode> m_nodes;
    std::vector<EnhancedMSMSPair> m_pairList;
};

/// The flat form: the nodes' groups as parallel vectors.
class EnhancedMSMSDataEx : public ISerializableData {
public:
    /// Scalars -1, every vector empty with room for two entries.
    EnhancedMSMSDataEx();
    /// Copies the scalars and the pair list, and spreads the nodes over the seven vectors.
    explicit EnhancedMSMSDataEx(const EnhancedMSMSData& data);
    EnhancedMSMSDataEx(const EnhancedMSMSDataEx&) = default;
    EnhancedMSMSDataEx& operator=(const EnhancedMSMSDataEx&) = default;
    EnhancedMSMSDataEx(EnhancedMSMSDataEx&&) = default;
    EnhancedMSMSDataEx& operator=(EnhancedMSMSDataEx&&) = default;
    ~EnhancedMSMSDataEx() override = default;

    /// "7F5B1FE6-8386-46A9-AF97-EB79CA9CC248".
    static const std::string& GetTypeGuidString();

    GVL::GENERIC::CGuid GetTypeGuid() const override;
    void Serialize(GVL::GENERIC::OBinaryBase& out) const override;
    /// Reads a stored version of 1.0 or later in the written layout; version 1.0 turns each
    /// values2 entry 5 into 128 and 6 into 256. An older version leaves the record as it was.
    /// The record changes only when the whole record was read.
    void Deserialize(GVL::GENERIC::IBinaryBase& in) override;

    int32_t GetValue() const { return m_value; }
    EnhancedMSMSPair GetFirstPair() const { return m_firstPair; }
    EnhancedMSMSPair GetSecondPair() const { return m_secondPair; }
    std::vector<int32_t> GetNodeValues1() const { return m_values1; }
    std::vector<std::vector<float>> GetNodeArrays1() const { return m_arrays1; }
    std::vector<int32_t> GetNodeValues2() const { return m_values2; }
    std::vector<std::vector<float>> GetNodeArrays2() const { return m_arrays2; }
    std::vector<int32_t> GetNodeValues3() const { return m_values3; }
    std::vector<std::vector<float>> GetNodeArrays3() const { return m_arrays3; }
    std::vector<EnhancedMSMSPair> GetPairList() const { return m_pairList; }

    void SetValue(int32_t value) { m_value = value; }
    void SetFirstPair(const EnhancedMSMSPair& pair) { m_firstPair = pair; }
    void SetSecondPair(const EnhancedMSMSPair& pair) { m_secondPair = pair; }
    void SetNodeValues1(const std::vector<int32_t>& values) { m_values1 = values; }
    void SetNodeArrays1(const std::vector<std::vector<float>>& arrays) { m_arrays1 = arrays; }
    void SetNodeValues2(const std::vector<int32_t>& values) { m_values2 = values; }
    void SetNodeArrays2(const std::vector<std::vector<float>>& arrays) { m_arrays2 = arrays; }
    void SetNodeValues3(const std::vector<int32_t>& values) { m_values3 = values; }
    void SetNodeArrays3(const std::vector<std::vector<float>>& arrays) { m_arrays3 = arrays; }
    void SetPairList(const std::vector<EnhancedMSMSPair>& pairs) { m_pairList = pairs; }

private:
    int32_t m_value = -1;
    EnhancedMSMSPair m_firstPair{-1, -1};
    EnhancedMSMSPair m_secondPair{-1, -1};
    std::vector<int32_t> m_values1;
    std::vector<std::vector<float>> m_arrays1;
    std::vector<int32_t> m_values2;
    std::vector<std::vector<float>> m_arrays2;
    std::vector<int32_t> m_values3;
    std::vector<std::vector<float>> m_arrays3;
    std::vector<EnhancedMSMSPair> m_pairList;
};

}  // namespace OMRA
}  // namespace QORV
