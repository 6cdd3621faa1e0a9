#include "backends/klo/frontend/klo_exception.h"

#include "backends/klo/tarnex/function_proxy.h"
#include "backends/klo/tarnex/kps_exception.h"
#include "foundation/gvl/src/generic/gvl_error_codes.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "omra/src/omrabase/omra_error_codes.h"
#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {
namespace KLO {

void TranslateKloException() {
    try {
        throw;
    } catch (const GVL::GENERIC::CGvlSuppException& e) {
        if (e.Code() == GVL::GENERIC::GvlError::WrongMagicNumber)
            throw COMRAContentException(OmraError::WrongMagicNumber, __FILE__, __LINE__, e.Message());
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, e.Message());
    } catch (const Tarnex::CKPSException& e) {
        if (e.Code() == Tarnex::KpsError::FileHeaderInvalid)
            throw COMRAContentException(OmraError::BadContainerHeader, __FILE__, __LINE__, e.Message());
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, e.Message());
    } catch (const CInstrumentInformationException& e) {
        throw COMRAContentException(OmraError::UnsupportedVersion, __FILE__, __LINE__, e.message);
    } catch (const GVL::GENERIC::CGvlException& e) {
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, e.what());
    } catch (const GVL::GENERIC::GVLBaseException& e) {
        const char* text = e.what();
        throw COMRAGvlException(OmraError::GvlFailure, __FILE__, __LINE__, text ? text : "");
    }
}

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
