#pragma once
// The instrument information of a KVF analysis: three texts, two numbers and a list of binary
// blocks kept as stored. The third text is the instrument identifier.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// What SetAll takes: the first string becomes the third text, the second the first text and
/// the third the second text.
struct InstrumentInfoRecord {
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::string firstString;
    std::string secondString;
    std::string thirdString;
};

/// One entry of the block list: its 24 header bytes and its data.
struct BinaryBlock {
    std::array<uint8_t, 24> header{};
    std::vector<uint8_t> data;
};

class CInstrumentInfoImpl : public OMRA::READ::IInstrumentInfo {
public:
    CInstrumentInfoImpl();

    /// Parses the whole record. COMRAContentException 8 for a wrong identifier, 100 "reading
    /// incomplete" for a text, block or count that reaches past the record.
    void Load(const std::vector<uint8_t>& record);

    std::string GetFirstText() const override { return m_texts[0]; }
    std::string GetSecondText() const override { return m_texts[1]; }
    std::string GetThirdText() const override { return m_texts[2]; }
    int32_t GetFirstNumber() const override { return m_firstNumber; }
    int32_t GetSecondNumber() const override { return m_secondNumber; }

    void SetAll(const InstrumentInfoRecord& record);
    void SetFirstText(const std::string& text) { m_texts[0] = text; }
    void SetSecondText(const std::string& text) { m_texts[1] = text; }
    void SetThirdText(const std::string& text) { m_texts[2] = text; }
    void SetFirstNumber(int32_t number) { m_firstNumber = number; }
    void SetSecondNumber(int32_t number) { m_secondNumber = number; }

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
