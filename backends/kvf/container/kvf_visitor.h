#pragma once
// The visitor that walks the objects of a KVF analysis while it is written: each write object
// hands itself to the visitor through its Accept, and a visitor (numbering, size, write,
// quick-information) acts on the kinds it serves. The base does nothing in each visit.
//
// Each kind has its own visit name, so a visitor that overrides a few visits hides none of the
// others.

namespace QORV {
namespace OMRA {
namespace KVF {

class CExtensionDataImpl;      // spectrum extension
class CLineSpectrumImpl;       // line spectrum
class CScanSpectrumImpl;       // scan spectrum
class CSpectrumConditionImpl;  // spectrum condition
class CSegmentConditionImpl;   // segment condition
class CAnalysisMetaInfoImpl;   // analysis meta information
class CAnalysisConditionImpl;  // analysis condition
class CInstrumentInfoImpl;     // instrument information

class CVisitor {
public:
    CVisitor() = default;
    CVisitor(const CVisitor&) = default;
    CVisitor& operator=(const CVisitor&) = default;

    virtual void VisitExtension(CExtensionDataImpl&) {}
    virtual void VisitLineSpectrum(CLineSpectrumImpl&) {}
    virtual void VisitScanSpectrum(CScanSpectrumImpl&) {}
    virtual void VisitSpectrumCondition(CSpectrumConditionImpl&) {}
    virtual void VisitSegmentCondition(CSegmentConditionImpl&) {}
    virtual void VisitAnalysisMetaInfo(CAnalysisMetaInfoImpl&) {}
    virtual void VisitAnalysisCondition(CAnalysisConditionImpl&) {}
    virtual void VisitInstrumentInfo(CInstrumentInfoImpl&) {}
    virtual ~CVisitor() = default;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
