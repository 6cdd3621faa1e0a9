#include "backends/klo/tarnex/kps_exception.h"

#include <map>
#include <mutex>

#include "backends/klo/tarnex/function_proxy.h"

namespace Tarnex {

namespace {

/// The process-wide slot counter and text table, both under one mutex.
struct TextTable {
    std::mutex mutex;
    uint32_t nextSlot = 1;
    std::map<uint32_t, CKPSException::STexts> texts;
};

TextTable& Table() {
    static TextTable table;
    return table;
}

/// Takes the next slot, evicts its victim and stores `texts` under it.
uint32_t StoreTexts(CKPSException::STexts texts) {
    TextTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uint32_t slot = table.nextSlot;
    table.nextSlot = slot + 1 > CKPSException::kSlotCount ? 1 : slot + 1;
    table.texts.erase(CKPSException::VictimSlot(slot));
    table.texts[slot] = std::move(texts);
    return slot;
}

bool IsTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

CKPSException::CKPSException(uint32_t code, const std::string& m1, const std::string& m2,
                             const std::string& m3, const std::string& m4, const std::string& m5, bool report,
                             const QORV::GVL::GENERIC::CSourceLocation& location)
    : CGvlException("CKPSException", static_cast<long>(code), location) {
    STexts texts{m1, m2, m3, m4, m5, location};
    const uint32_t slot = StoreTexts(texts);
    number = code | (slot << 9);

    // The message is made from the texts of the slot `number` names. That is this exception's own
    // slot unless the code itself has bits 9 to 15 set; then the table's entry for the merged
    // slot counts (none: five empty texts).
    const uint32_t messageSlot = (number >> 9) & 127u;
    if (messageSlot != slot && !LookupTexts(messageSlot, texts)) texts = STexts{};
    const uint32_t formatCode = (number & 0xFFFF01FFu) | 0xC4000000u;
    CFunctionProxyIF& proxy = GetFunctionProxy();
    std::string message = proxy.FormatError(formatCode, texts.m1, texts.m2, texts.m3, texts.m4, texts.m5);
    while (!message.empty() && IsTrailingSpace(message.back())) message.pop_back();
    m_message = std::move(message);

    if (report && proxy.ShouldReportExceptions()) proxy.ReportError(m_message);
}

CKPSException::CKPSException(uint32_t code, const QORV::GVL::GENERIC::CSourceLocation& location,
                             const std::string& m1, const std::string& m2)
    : CKPSException(code, m1, m2, std::string(), std::string(), std::string(), true, location) {}

bool CKPSException::LookupTexts(uint32_t slot, STexts& texts) {
    if (slot == 0) return false;
    TextTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.texts.find(slot);
    if (found == table.texts.end()) return false;
    texts = found->second;
    return true;
}

CKPSException::STexts CKPSException::Texts() const {
    STexts texts;
    if (!LookupTexts((number >> 9) & 127u, texts)) texts = STexts{};
    return texts;
}

void CKPSException::ResetTextTable() {
    TextTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.texts.clear();
    table.nextSlot = 1;
}

void ThrowTarnexRecordFault(const QORV::GVL::GENERIC::RecordFault& fault) {
    throw CKPSException(KpsError::BlockPayloadUnreadable, GVL_SOURCE_LOCATION, "reading incomplete",
                        QORV::GVL::GENERIC::DescribeRecordFault(fault));
}

}  // namespace Tarnex
