#pragma once
// The peak list of a processed Voxen spectrum (PDATA/1/PEAKLIST.XML) and the document that reads
// and writes it.
//
//   <?xml version="1.0"?>
//   <pklist version="1.0" creator="..." date="..." shots="12" spectrumid="..."
//           parentmass="500.00000" parentcharge="1" fragmentall="0" fragmentnone="1">
//   <pk>
//   <mass>1234.567890123457</mass>
//   <meth>2</meth>
//   ...
//   </pk>
//   </pklist>
//
// The root attributes are all optional when reading; a new document carries "version" only and
// the others follow in the order they are set. Each `pk` holds one child per peak attribute
// (name = attribute, text = value) in byte order of the names. Numbers are written in the C
// locale: "parentmass" with 8 significant digits and peak values with 16, both with the point
// and the trailing zeros shown; "meth" and "type" as the integer the value truncates to.
//
// Reading converts attribute texts as a whole (an optional sign, '+' included, then the number
// and nothing else); a text that does not convert raises boost::bad_lexical_cast. The flags take
// "0" and "1" with leading zeros, "-0" too. A peak child whose text is not a number is skipped.
// The peaks are counted by walking the document.
//
// Errors: COMRAXMLException 81 for a file that cannot be loaded or parsed, a document without
// its `pklist` root (message: the operation) and a peak that cannot be added;
// COMRAFileException 115 for a flush that fails, which leaves the file as it was.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/markup/markup_document.h"

namespace QORV {
namespace OMRA {

/// One peak: attribute name to value, in byte order of the names.
template <class T>
class CAttribMap {
public:
    using Map = std::map<std::string, T>;

    CAttribMap() = default;
    explicit CAttribMap(Map attributes) : m_attributes(std::move(attributes)) {}
    CAttribMap(const CAttribMap&) = default;
    CAttribMap(CAttribMap&&) noexcept = default;
    CAttribMap& operator=(const CAttribMap&) = default;
    CAttribMap& operator=(CAttribMap&&) noexcept = default;
    virtual ~CAttribMap() = default;

    /// Sets (or replaces) the value of `name`.
    void SetAttrib(const std::string& name, const T& value) { m_attributes[name] = value; }
    /// The value of `name`; false, with `value` untouched, when the peak has none.
    bool GetAttrib(const std::string& name, T& value) const {
        const auto found = m_attributes.find(name);
        if (found == m_attributes.end()) return false;
        value = found->second;
        return true;
    }
    const Map& GetAttribs() const noexcept { return m_attributes; }
    Map& GetAttribs() noexcept { return m_attributes; }

    friend bool operator==(const CAttribMap& a, const CAttribMap& b) {
        return a.m_attributes == b.m_attributes;
    }

private:
    Map m_attributes;
};

class CXMLPeakList {
public:
    /// Open modes: a document that Load fills, or a new one ready to be set and flushed.
    enum OpenMode : int { kOpenExisting = 1, kNewDocument = 2 };

    /// kNewDocument builds the declaration and an empty `pklist` with "version" "1.0"; any other
    /// mode leaves the document empty until Load.
    explicit CXMLPeakList(int mode);
    CXMLPeakList(const CXMLPeakList&) = default;
    CXMLPeakList& operator=(const CXMLPeakList&) = default;
    virtual ~CXMLPeakList();

    /// Loads the file at `path` (regular files of bounded size only): true, or the XML error.
    bool Load(const std::string& path);
    /// Writes the document to `path`, replacing the file only once the whole text is written:
    /// true, or the file error (the old file, or none, stays).
    bool Flush(const std::string& path) const;

    /// The number of `pk` elements; true.
    bool GetNumberOfPeaks(int32_t& count);
    /// Root attributes: true when the attribute's text is not empty; the output is written only
    /// then. Numbers and flags that do not convert raise boost::bad_lexical_cast.
    bool GetCreator(std::string& text);
    bool GetDateTime(std::string& text);
    bool GetNumberOfSummedSpectra(int32_t& count);
    bool GetSpectrumID(std::string& text);
    bool GetParentMass(double& mass);
    bool GetParentCharge(int32_t& charge);
    bool GetFragmentAllFlag(bool& flag);
    bool GetFragmentNonFlag(bool& flag);
    /// Appends every peak in document order (the vector is not emptied); true.
    bool GetAllPeaks(std::vector<CAttribMap<double>>& peaks);

    /// Root attributes in their written forms; the answer is the document's.
    bool SetCreator(const std::string& text);
    bool SetDateTime(const std::string& text);
    bool SetNumberOfSummedSpectra(int32_t count);
    bool SetSpectrumID(const std::string& text);
    bool SetParentMass(double mass);
    bool SetParentCharge(int32_t charge);
    bool SetFragmentAllFlag(bool flag);
    bool SetFragmentNonFlag(bool flag);
    /// Removes every peak, then adds `peaks` in order, stopping at the first that is refused;
    /// true for an empty list.
    bool SetAllPeaks(const std::vector<CAttribMap<double>>& peaks);
    /// Appends one peak after the others. An attribute name that is no XML name refuses the whole
    /// peak with the XML error, leaving the peaks as they were.
    bool AddPeak(const CAttribMap<double>& peak);

    /// The text of a peak value: the integer for "meth" and "type", else 16 significant digits
    /// with the point shown.
    static std::string PeakValueText(const std::string& name, double value);

    int GetOpenMode() const noexcept { return m_openMode; }

private:
    /// Positions at the root; the XML error naming `operation` when there is none.
    void FindRoot(int line, const char* operation);
    std::string RootAttribute(int line, const char* operation, const char* name);
    bool SetRootAttribute(int line, const char* operation, const char* name, const std::string& value);
    bool AppendPeak(const CAttribMap<double>& peak);

    int m_openMode;
    CMarkupSTL m_document;
};

}  // namespace OMRA
}  // namespace QORV
