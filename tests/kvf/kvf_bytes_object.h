#pragma once
// A serializable object whose stored form is its bytes, for the KVF block and analysis tests:
// writing stores the bytes as they are, reading takes every byte offered and counts the reads.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/serializable_data.h"

namespace lumivane {
namespace test {

class BytesObject : public QORV::OMRA::ISerializableData {
public:
    BytesObject(QORV::GVL::GENERIC::CGuid type, std::vector<uint8_t> bytes)
        : m_type(type), m_bytes(std::move(bytes)) {}
    QORV::GVL::GENERIC::CGuid GetTypeGuid() const override { return m_type; }
    void Serialize(QORV::GVL::GENERIC::OBinaryBase& out) const override {
        if (!m_bytes.empty()) out.doWrite(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }
    void Deserialize(QORV::GVL::GENERIC::IBinaryBase& in) override {
        ++m_reads;
        m_bytes.resize(static_cast<std::size_t>(in.doGetRemaining().value_or(0)));
        if (!m_bytes.empty()) in.doRead(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int Reads() const { return m_reads; }

private:
    QORV::GVL::GENERIC::CGuid m_type;
    std::vector<uint8_t> m_bytes;
    int m_reads = 0;
};

}  // namespace test
}  // namespace lumivane
