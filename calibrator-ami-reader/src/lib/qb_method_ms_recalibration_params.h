#pragma once
// CQBMethodMSLockMassRecalibrationParams: the parameters of the lock-mass recalibration method
// that produced the per-spectrum calibrations of Calibrator.ami
// ("CQBMethodMSLockMassRecalibrationParams" 0.1 to 1.0). Kept, not used.

#include <cstdint>

#include "calibrator-ami-reader/src/lib/reference_mass_list.h"
#include "foundation/binaryio/src/lib/binary_stream.h"

namespace qorv {
namespace io {

class CQBMethodMSLockMassRecalibrationParams {
public:
    /// Reads the record. The file holds one reference mass list: it fills the second list (whose
    /// set flag becomes 1) and is copied into the first.
    void ExtractFromBlob(binaryio::IBinaryBase& in);

    int32_t GetValue() const noexcept { return m_value; }
    const CReferenceMassList& GetFirstList() const noexcept { return m_firstList; }
    const CReferenceMassList& GetSecondList() const noexcept { return m_secondList; }
    double GetFirstDouble() const noexcept { return m_firstDouble; }
    /// Stored from version 0.3 on; 100.0 otherwise.
    double GetSecondDouble() const noexcept { return m_secondDouble; }

private:
    int32_t m_value = 0;
    CReferenceMassList m_firstList;
    CReferenceMassList m_secondList;
    double m_firstDouble = 0.1;
    double m_secondDouble = 100.0;
};

}  // namespace io
}  // namespace qorv
