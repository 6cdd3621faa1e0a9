#pragma once
// The instrument information of a KVF analysis: three texts, two numbers and a list of binary
// blocks kept as stored. The third text is the instrument identifier.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "backends/kvf/container/kvf_block_io.h"
#include "backends/kvf/container/kvf_condition_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CByteSink;

/// One entry of the block list: its 24 header bytes and its data.
struct BinaryBlock {
    std::array<uint8_t, 24> header{};
    std::vector<uint8_t> data;
};

class CInstrumentInfoImpl : public WRITE::IInstrumentInfo, public READ::IInstrumentInfo {
public:
    CInstrumentInfoImpl();

    /// Parses the whole record (the bytes its declared size covers). COMRAContentException 8
    /// for a wrong identifier, 100 "reading incomplete" for a declared size beyond the bytes
    /// given or a text, block or count that reaches past the record.
    void Load(const std::vector<uint8_t>& record, uint64_t base = 0);
    /// Reads the record at the file's position whole (ReadWholeRecord), then parses it.
    void Load(CFileAccessLOWSTDIO& file);

    void GetFirstText(std::string& text) const override { text = m_texts[0]; }
    void GetSecondText(std::string& text) const override { text = m_texts[1]; }
    void GetThirdText(std::string& text) const override { text = m_texts[2]; }
    void GetFirstNumber(int32_t& number) const override { number = m_firstNumber; }
    void GetSecondNumber(int32_t& number) const override { number = m_secondNumber; }

    void SetAll(const InstrumentInfoRecord& record) override;
    void SetFirstText(const std::string& text) override { m_texts[0] = text; }
    void SetSecondText(const std::string& text) override { m_texts[1] = text; }
    void SetThirdText(const std::string& text) override { m_texts[2] = text; }
    void SetFirstNumber(int32_t number) override { m_firstNumber = number; }
    void SetSecondNumber(int32_t number) override { m_secondNumber = number; }
    void Accept(CVisitor& visitor) override;

    /// 40 + the three texts with their NULs + the blocks. A text, block or block count that
    /// does not fit its field throws COMRAContentException 101 "writing incomplete".
    uint64_t GetRecordSize() const;
    /// Writes the record as Load reads it: head, the non-empty texts, then the blocks, each with
    /// its length and head length 24 in front of the rest of its header as held. Throws as
    /// GetRecordSize before anything is written, and 101 for a failed write.
    void Write(CByteSink& sink);

    const std::vector<BinaryBlock>& GetBlocks() const noexcept { return m_blocks; }
    uint32_t GetIdentifier() const noexcept { return m_identifier; }

private:
    std::recursive_mutex m_mutex;
    uint32_t m_size = 0;
    uint32_t m_identifier = 0;
    int32_t m_firstNumber = 0;
    int32_t m_secondNumber = 0;
    std::array<std::string, 3> m_texts;
    std::vector<BinaryBlock> m_blocks;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
