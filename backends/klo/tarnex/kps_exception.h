#pragma once
// CKPSException: the exception of the container library, a 32-bit code and up to five texts.
//
// The texts are kept in a process-wide table of 127 slots, so that the exception object stays
// cheap to copy: each new exception takes the next slot (1, 2, ..., 127, 1, ...), evicts the
// entry of an older slot (normally the one taken 30 exceptions before) and stores its texts and
// throw location there. Its `number` is the code with the slot in bits 9 to 15. The message is
// made once, at construction, by the active function proxy from the code and the texts, so
// copies of the exception keep a valid message after the texts have left the table.
//
// Handlers tell errors apart by the code (Code(), the base's number), never by `number`.

#include <cstdint>
#include <string>

#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/record_view.h"

namespace Tarnex {

class CKPSException : public QORV::GVL::GENERIC::CGvlException {
public:
    /// The texts and throw location of one exception, as the slot table keeps them.
    struct STexts {
        std::string m1;
        std::string m2;
        std::string m3;
        std::string m4;
        std::string m5;
        QORV::GVL::GENERIC::CSourceLocation location{"", "", 0};
    };

    /// Slots of the text table (1..kSlotCount); slot 0 is never used.
    static constexpr uint32_t kSlotCount = 127;

    /// Takes a slot, stores the texts, builds the message with the active proxy's five-text
    /// FormatError (trailing white space removed) and, with `report` set and a proxy that asks
    /// for it, passes the message to the proxy's ReportError. A failure of the proxy's
    /// formatting propagates.
    CKPSException(uint32_t code, const std::string& m1, const std::string& m2, const std::string& m3,
                  const std::string& m4, const std::string& m5, bool report,
                  const QORV::GVL::GENERIC::CSourceLocation& location);
    /// The reporting exception of the library with up to two texts.
    CKPSException(uint32_t code, const QORV::GVL::GENERIC::CSourceLocation& location,
                  const std::string& m1 = {}, const std::string& m2 = {});
    /// Copies code, message, location and `number`; the table is not touched.
    CKPSException(const CKPSException&) = default;
    CKPSException& operator=(const CKPSException&) = default;
    ~CKPSException() override = default;

    /// The code the exception was raised with.
    uint32_t Code() const noexcept { return static_cast<uint32_t>(m_number); }

    /// The code with the text slot in bits 9 to 15.
    uint32_t number = 0;

    /// The slot an exception taking `slot` evicts: slot - 30 from slot 30 on (slot 30 names 0,
    /// which is never used), else 97 - slot.
    static constexpr uint32_t VictimSlot(uint32_t slot) noexcept {
        return slot >= 30 ? slot - 30 : 97 - slot;
    }
    /// The texts stored under `slot`; false when the slot holds none.
    static bool LookupTexts(uint32_t slot, STexts& texts);
    /// The texts of the slot `number` names; five empty texts once the table no longer holds them.
    STexts Texts() const;
    /// Empties the table and starts the slots at 1 again, as at process start.
    static void ResetTextTable();
};

/// The CKPSException of a block read that the file ends inside: the block's header, or its stored
/// bytes and checksum, lie past the end of the file (a copy cut short, or sizes that reach past
/// it). Its code (0xC400003C for the header, 0xC400003D for the stored bytes) and its texts ("read
/// error", the path, the bytes wanted and left) are those of any other block read failure, so
/// every handler of CKPSException takes it as before; a caller that tells a file cut short from a
/// damaged block catches it by its type.
class CKPSFileEndsException : public CKPSException {
public:
    using CKPSException::CKPSException;
};

/// The checked record view's handler of the container library: a field the view does not
/// hold is CKPSException 0xC400003D with the texts "reading incomplete" and the record, its
/// file offset and the bytes wanted and left.
[[noreturn]] void ThrowTarnexRecordFault(const QORV::GVL::GENERIC::RecordFault& fault);

}  // namespace Tarnex
