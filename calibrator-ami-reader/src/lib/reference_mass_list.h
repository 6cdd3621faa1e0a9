#pragma once
// CReferenceMassList: the reference masses of a lock-mass recalibration method, as the method
// parameters of Calibrator.ami store them ("CReferenceMassList" 0.1 or 1.0). Kept, not used.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

class CReferenceMassList {
public:
    struct Entry {
        std::string name;
        double mass = 0.0;
        int32_t value = 0;
        /// Only stored from version 1.0 of the list; empty otherwise.
        std::string comment;
    };

    /// Reads the record; the texts and entries replace the list's own.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    const std::string& GetFirstText() const noexcept { return m_firstText; }
    const std::string& GetSecondText() const noexcept { return m_secondText; }
    const std::vector<Entry>& GetEntries() const noexcept { return m_entries; }
    int32_t GetSetFlag() const noexcept { return m_set; }
    void SetSetFlag(int32_t set) noexcept { m_set = set; }

private:
    std::string m_firstText = "ESI";
    std::string m_secondText = "<not set>";
    std::vector<Entry> m_entries;
    int32_t m_set = 0;
};

}  // namespace io
}  // namespace qorv
