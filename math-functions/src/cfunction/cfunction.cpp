/*
 * Turns a strategy number into a concrete function implementation and forwards evaluation and
 * inversion to it. The initialising constructor and both Init overloads follow one path: store the
 * number, let GetStrategy create and install the matching object, then initialise that object
 * through the returned pointer, which the handle still owns. A standard exception on this path is
 * caught and raised again as a MessageException with the same text.
 */
#include "math-functions/src/cfunction/cfunction.h"

#include <exception>
#include <stdexcept>

#include "foundation/diagnostics/throw_with_trace.h"
#include "math-base/src/lib/message_exception.h"
#include "math-functions/src/cfunction/fixed_element_function.h"
#include "math-functions/src/cfunction/spec1d_element_function.h"

namespace qorv {
namespace math {

CFunction::CFunction() = default;

CFunction::CFunction(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y,
                     int& status) {
    try {
        // Must come before GetStrategy, which takes no argument and reads the number from this
        // member.
        m_nStrategy = strategy;
        int ignored = 0;
        GetStrategy()->Init(x, y, ignored);
        m_nStatus = kStatusOk;
        status = kStatusOk;
    } catch (const std::exception& e) {
        // Set before the throw because the object never comes into being, so this reference is the
        // caller's only status. An unknown strategy therefore also reports 2101 here; the 2100 set
        // by GetStrategy is lost with the object.
        status = kStatusConstructionFailed;
        throw MessageException(e.what());
    }
}

CFunction::CFunction(const CFunction& other)
    : m_nStatus(other.m_nStatus),
      m_pImp(other.m_pImp ? other.m_pImp->Clone() : nullptr),
      m_nStrategy(other.m_nStrategy) {}

CFunction& CFunction::operator=(const CFunction& other) {
    if (this != &other) {
        // The clone is made first and then moved in, so an exception while cloning leaves the
        // target unchanged.
        CFunction copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CFunction::~CFunction() = default;

int CFunction::Init(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y) {
    try {
        // The old function is dropped before the new one is built, so a failed call does not bring
        // it back. After an unknown number the handle is empty and evaluates to 0.
        m_pImp.reset();
        m_nStrategy = strategy;
        int ignored = 0;
        GetStrategy()->Init(x, y, ignored);
    } catch (const std::exception& e) {
        throw MessageException(e.what());
    }
    m_nStatus = kStatusOk;
    return kStatusOk;
}

int CFunction::Init(unsigned strategy, const std::vector<double>& x, const std::vector<double>& y,
                    const std::vector<int>& params) {
    try {
        m_pImp.reset();
        m_nStrategy = strategy;
        int ignored = 0;
        GetStrategy()->Init(x, y, params, ignored);
    } catch (const std::exception& e) {
        throw MessageException(e.what());
    }
    m_nStatus = kStatusOk;
    return kStatusOk;
}

CFunctionImp* CFunction::GetStrategy() {
    try {
        // Built in a local pointer, so m_pImp changes only once the new object exists.
        std::unique_ptr<CFunctionImp> imp;
        // Strategy numbers and element kinds differ: 1 and 2 map to kinds 5 and 4, 3 to 6 add
        // three (4 gives 7), and 9 to 11 add one (9 gives 10).
        switch (m_nStrategy) {
            case 1:
                imp = std::make_unique<CSpec1dElementFunction>(5);
                break;
            case 2:
                imp = std::make_unique<CSpec1dElementFunction>(4);
                break;
            case 3:
                imp = std::make_unique<CSpec1dElementFunction>(6);
                break;
            case 4:
                imp = std::make_unique<CSpec1dElementFunction>(7);
                break;
            case 5:
                imp = std::make_unique<CSpec1dElementFunction>(8);
                break;
            case 6:
                imp = std::make_unique<CSpec1dElementFunction>(9);
                break;
            case 7:
                imp = std::make_unique<CFixedElementFunction>(CFixedElementFunction::kKindPiecewiseLinear);
                break;
            case 8:
                imp = std::make_unique<CFixedElementFunction>(CFixedElementFunction::kKindHaar);
                break;
            case 9:
                imp = std::make_unique<CSpec1dElementFunction>(10);
                break;
            case 10:
                imp = std::make_unique<CSpec1dElementFunction>(11);
                break;
            case 11:
                imp = std::make_unique<CSpec1dElementFunction>(12);
                break;
            default:
                QORV_THROW_WITH_TRACE(std::runtime_error("Unsupported CFunction strategy."));
        }
        m_pImp = std::move(imp);
        return m_pImp.get();
    } catch (const std::exception& e) {
        m_nStatus = kStatusStrategyFailed;
        throw MessageException(e.what());
    }
}

double CFunction::operator()(double x, int mode) const { return m_pImp ? (*m_pImp)(x, mode) : 0.0; }

double CFunction::Inverse(double y, double lo, double hi, bool& ok, double& residual) const {
    return Inverse(y, (lo + hi) / 2, lo, hi, ok, residual);
}

double CFunction::Inverse(double y, double start, double lo, double hi, bool& ok, double& residual) const {
    if (!m_pImp) {
        ok = false;
        residual = 0.0;
        return 0.0;
    }
    // Starts at 0, the failure value, so an implementation that leaves it alone is reported as not
    // ok.
    int status = 0;
    const double x = m_pImp->Inverse(y, start, lo, hi, status, residual);
    ok = status != 0;
    return x;
}

}  // namespace math
}  // namespace qorv
