#pragma once
// CKeltraPar: the parameter set of one Voxen experiment-folder writer. It works on a copy of the
// parameter definition table (KeltraParameterTable) that its owner hands it, stores values
// given as texts or numbers in their parameter's type, and writes the parameter files acqu/acqus
// and proc/procs from it.
//
// Results are integers: 0 stored (or already equal), -1 refused. Refusals that a caller may want
// to see are explained on standard error (an index past a value area, an enumeration text that
// is not a number, a file that cannot be written); a table without its header record is reported
// on standard output. The only exception is CKeltraIOException, for a value text that does not
// fit the caller's buffer.
//
// Not thread-safe: one thread uses a parameter set at a time. Parameter sets share nothing.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/voxen/writer/keltra_parameter_table.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

/// A failure to write a value as text: the message and the parameter's name.
class CKeltraIOException : public std::runtime_error {
public:
    CKeltraIOException(const std::string& message, const std::string& parameter);

    const std::string& GetMessage() const noexcept { return m_message; }
    const std::string& GetParameterName() const noexcept { return m_parameter; }

private:
    std::string m_message;
    std::string m_parameter;
};

/// One record of a table copy: the fixed record of a scalar, the variable record of an array or
/// text parameter. Empty when no record was found. Valid while the table copy lives.
class CKeltraParDef {
public:
    CKeltraParDef() noexcept = default;

    explicit operator bool() const noexcept { return m_record != nullptr; }

    std::string ParameterName() const;
    /// Size of the value area in bytes.
    std::int32_t Size() const;
    std::uint32_t Flags() const;
    std::uint32_t Groups() const { return Flags() & KeltraParameterTable::kGroupMask; }
    KeltraValueType Type() const;
    bool IsArray() const { return (Flags() & KeltraParameterTable::kArrayFlag) != 0; }
    /// Bytes of one element: 8 for doubles, 1 for characters, else 4.
    std::int32_t ElementSize() const;
    /// Elements in the value area (characters of a text area).
    std::int32_t ElementCount() const { return Size() / ElementSize(); }
    std::uint8_t* Value() const { return m_record + KeltraParameterTable::kRecordHeaderBytes; }

private:
    friend class CKeltraPar;
    explicit CKeltraParDef(std::uint8_t* record) noexcept : m_record(record) {}

    std::uint8_t* m_record = nullptr;
};

class CKeltraPar {
public:
    /// Size of the character workspace, kept for the texts of enumeration names.
    static constexpr std::size_t kWorkspaceBytes = 16384;
    /// Size of the buffer Savepar formats each value text in.
    static constexpr int kValueTextBytes = 16384;

    CKeltraPar();

    /// Makes `table` (`size` bytes, not owned) the table copy every later call works on; null
    /// leaves the set without a table.
    void SetTable(std::uint8_t* table, std::size_t size) noexcept;
    std::uint8_t* GetTable() const noexcept { return m_table; }

    /// The record holding the value of `name`; empty when there is no table, the name is not in
    /// it, or the table has no valid header record ("GetParDef: invalid parameter structure p"
    /// on standard output).
    CKeltraParDef GetParDef(const char* name) const;

    /// Converts `text` to the parameter's type and stores it at element `index`. 0 when stored or
    /// already equal; -1 for an unknown name or an index outside the value area.
    int setPar(int reserved, const char* name, const char* text, int index = 0);
    /// The same for a number.
    int setPar(int reserved, const char* name, double value, int index = 0);

    /// The text of element `index` of `def` in `buffer` (at most size - 1 characters): "%d" for
    /// integers and enumerations, "%.8G" for floats, "%.15G" for doubles, "yes"/"no", "<text>"
    /// for texts. Null when the index lies outside the value area (explained on standard error).
    /// CKeltraIOException when the text does not fit.
    const char* getEnuName(const CKeltraParDef& def, int index, char* buffer, int size);

    /// The ordinal of an enumeration text: 0 for an empty text, the value of a text of decimal
    /// digits, else -1 ("CKeltraPar::getEnuOrd(), missing initialization" on standard error).
    int getEnuOrd(const CKeltraParDef& def, const char* text);

    /// Writes every parameter of `group` ("$ACQU", "$PROC", ..., "$ALL") to `path` and, when
    /// `alsoWithS`, the same text to `path` + "s". Each file is replaced whole or not at all.
    /// Result: the number of parameters written, or -1 when a file cannot be written
    /// ("CKeltraPar::Savepar(): Can't create file <path>" on standard error).
    int Savepar(const char* path, const char* group, bool alsoWithS);

private:
    /// The binary form of one converted value, in the layout of the parameter's type.
    union Converted {
        std::int32_t integer;
        float single;
        double real;
        char character;
    };

    /// The end of the fixed section, or 0 when the table has no valid header record.
    std::size_t FixedSectionEnd() const;
    /// The table length stated by the header record, bounded by the copy's size.
    std::size_t TableEnd() const;
    /// Converts `text` for `def` into m_conversion (a text parameter keeps the caller's text;
    /// only its first character is converted, for a write at an index).
    void ConvertText(const CKeltraParDef& def, const char* name, const char* text);
    void ConvertNumber(const CKeltraParDef& def, double value);
    int Store(const CKeltraParDef& def, const char* name, int index, const char* text);
    /// The whole text of a parameter file for `group`, and the number of parameters in it.
    std::string BuildFileText(const char* group, int& count);

    std::vector<char> m_workspace;
    std::uint8_t* m_table = nullptr;
    std::size_t m_tableSize = 0;
    Converted m_conversion{};
};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
