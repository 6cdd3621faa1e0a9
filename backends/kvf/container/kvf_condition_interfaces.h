#pragma once
// The container interfaces of the analysis-wide and segment records of a KVF analysis: the
// instrument information, the analysis condition and the segment condition. The READ side is
// what the front end wraps; the WRITE side is what the KVF writer fills. Parameter values are
// (parameter id, value) pairs.
//
// A READ getter on a table the record does not hold leaves the caller's list untouched, so
// callers pass empty lists; otherwise the list is cleared and filled in stored order. The
// getters take no lock: objects are shared read-only once loaded.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "omra/src/omrageneric/spectrum_type_key.h"

namespace QORV {
namespace OMRA {
namespace KVF {

class CVisitor;

using IntValues = std::vector<std::pair<int, int32_t>>;
using DoubleValues = std::vector<std::pair<int, double>>;
using StringValues = std::vector<std::pair<int, std::string>>;
using IntVectorValues = std::vector<std::pair<int, std::vector<int32_t>>>;
using DoubleVectorValues = std::vector<std::pair<int, std::vector<double>>>;
using StringVectorValues = std::vector<std::pair<int, std::vector<std::string>>>;

/// What WRITE::IInstrumentInfo::SetAll takes: the first string becomes the third text, the
/// second the first text and the third the second text.
struct InstrumentInfoRecord {
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::string firstString;
    std::string secondString;
    std::string thirdString;
};

namespace READ {

/// Three texts (the third is the instrument identifier) and two numbers.
class IInstrumentInfo {
public:
    virtual void GetFirstText(std::string& text) const = 0;
    virtual void GetSecondText(std::string& text) const = 0;
    virtual void GetThirdText(std::string& text) const = 0;
    virtual void GetFirstNumber(int32_t& number) const = 0;
    virtual void GetSecondNumber(int32_t& number) const = 0;
    virtual ~IInstrumentInfo() = default;
};

/// The analysis-level parameters: vector forms, then single forms.
class IAnalysisCondition {
public:
    virtual void GetParameterValues(StringVectorValues& values) const = 0;
    virtual void GetParameterValues(DoubleVectorValues& values) const = 0;
    virtual void GetParameterValues(IntVectorValues& values) const = 0;
    virtual void GetParameterValues(StringValues& values) const = 0;
    virtual void GetParameterValues(DoubleValues& values) const = 0;
    virtual void GetParameterValues(IntValues& values) const = 0;
    virtual ~IAnalysisCondition() = default;
};

/// The parameters of one segment: per spectrum type (keyed; a key that matches nothing clears
/// the list), for the whole segment, and the spectrum types the segment stores values for.
class ISegmentCondition {
public:
    virtual void GetParameterValues(const SpectrumTypeKey& key, StringVectorValues& values) const = 0;
    virtual void GetParameterValues(const SpectrumTypeKey& key, DoubleVectorValues& values) const = 0;
    virtual void GetParameterValues(const SpectrumTypeKey& key, IntVectorValues& values) const = 0;
    virtual void GetParameterValues(const SpectrumTypeKey& key, StringValues& values) const = 0;
    virtual void GetParameterValues(const SpectrumTypeKey& key, DoubleValues& values) const = 0;
    virtual void GetParameterValues(const SpectrumTypeKey& key, IntValues& values) const = 0;
    virtual void GetParameterValues(StringVectorValues& values) const = 0;
    virtual void GetParameterValues(DoubleVectorValues& values) const = 0;
    virtual void GetParameterValues(IntVectorValues& values) const = 0;
    virtual void GetParameterValues(StringValues& values) const = 0;
    virtual void GetParameterValues(DoubleValues& values) const = 0;
    virtual void GetParameterValues(IntValues& values) const = 0;
    /// Every key of the keyed tables, sorted (fewer wildcards first), each once.
    virtual void GetSpectrumTypeKeys(std::vector<SpectrumTypeKey>& keys) const = 0;
    virtual ~ISegmentCondition() = default;
};

}  // namespace READ

namespace WRITE {

class IInstrumentInfo {
public:
    virtual void SetAll(const InstrumentInfoRecord& record) = 0;
    virtual void SetFirstText(const std::string& text) = 0;
    virtual void SetSecondText(const std::string& text) = 0;
    virtual void SetThirdText(const std::string& text) = 0;
    virtual void SetFirstNumber(int32_t number) = 0;
    virtual void SetSecondNumber(int32_t number) = 0;
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~IInstrumentInfo() = default;
};

/// Adders append: an id added twice is stored twice.
class IAnalysisCondition {
public:
    /// Header and region directory reset; the tables present are emptied but kept.
    virtual void Clear() = 0;
    virtual void AddParameterValues(const StringVectorValues& values) = 0;
    virtual void AddParameterValues(const DoubleVectorValues& values) = 0;
    virtual void AddParameterValues(const IntVectorValues& values) = 0;
    virtual void AddParameterValues(const StringValues& values) = 0;
    virtual void AddParameterValues(const DoubleValues& values) = 0;
    virtual void AddParameterValues(const IntValues& values) = 0;
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~IAnalysisCondition() = default;
};

/// Adders append: vectors go to the typed tables, single values to the legacy tables (their
/// type comes from the parameter definitions); keyed values to the table of their key.
class ISegmentCondition {
public:
    /// Header and region directory reset; the tables present are emptied but kept.
    virtual void Clear() = 0;
    virtual void AddParameterValues(const StringVectorValues& values) = 0;
    virtual void AddParameterValues(const DoubleVectorValues& values) = 0;
    virtual void AddParameterValues(const IntVectorValues& values) = 0;
    virtual void AddParameterValues(const StringValues& values) = 0;
    virtual void AddParameterValues(const DoubleValues& values) = 0;
    virtual void AddParameterValues(const IntValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const StringVectorValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const DoubleVectorValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const IntVectorValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const StringValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const DoubleValues& values) = 0;
    virtual void AddParameterValues(const SpectrumTypeKey& key, const IntValues& values) = 0;
    virtual void Accept(CVisitor& visitor) = 0;
    virtual ~ISegmentCondition() = default;
};

}  // namespace WRITE

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
