#pragma once
// The HPC transformator: a polynomial mass correction over any inner transformator.
//
// The correction function f maps a precise mass p to the uncorrected mass: inside
// [minMass, maxMass] f(p) = p + delta(p); outside, the correction of the nearer range end fades
// with a Gaussian, f(p) = p + delta(end) * exp(-s * (p - end)^2). Masses leaving the inner
// transformator are corrected by inverting f (first guess m - delta(m), else an iterative
// inverse in a window around m); masses handed in pass through f before the inner one sees them.
//
// The vector corrections run through the shared batch policy (hpc_batch.h): a failing element
// keeps its value, the others are converted, and one std::logic_error reports the failure
// afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_polynomial_hpc.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_hpc.h"
#include "calibration-core/src/transformation/transformator_decorator_base.h"

namespace qorv {
namespace math {
class CFunction;
class CSpec1dIntPolynomElemHPCExt;
}  // namespace math

namespace calibration {
namespace Transformation {

class CalibrationTransformatorHPC : public ChainDecoratorBase,
                                    public virtual ICalibrationTransformatorHPC,
                                    public virtual ICalibrationSerializationTransformators {
public:
    /// Decorates a deep copy of `inner` (which must not be empty) with a clone of `polynomial`;
    /// the correction is in use, the search width 1.0.
    CalibrationTransformatorHPC(ICalibrationTransformatorPtr inner, ICalibrationPolynomialHPCPtr polynomial);
    /// The same over a default Linear transformator.
    explicit CalibrationTransformatorHPC(ICalibrationPolynomialHPCPtr polynomial);
    /// Deep-copies the inner transformator and the polynomial; shares nothing that can change.
    CalibrationTransformatorHPC(const CalibrationTransformatorHPC& other);
    CalibrationTransformatorHPC& operator=(const CalibrationTransformatorHPC&) = delete;
    ~CalibrationTransformatorHPC() override;

    ICloneablePtr Clone() const override;

    // ICalibrationTransformatorHPC
    ICalibrationPolynomialHPCPtr GetPolynomial() const override;
    void SetPolynomial(ICalibrationPolynomialHPCPtr polynomial) override;
    bool GetUse() const override { return m_use; }
    void SetUse(const bool& use) override { m_use = use; }
    double GetSearchWidth() const override { return m_searchWidth; }
    void SetSearchWidth(const double& width) override { m_searchWidth = width; }
    double PreciseMassToMass(double preciseMass) const override { return Uncorrect(preciseMass); }
    double MassToPreciseMass(double mass) const override { return MassToPreciseMassImpl(mass); }
    void PreciseMassesToMasses(const std::vector<double>& source,
                               std::vector<double>& destination) const override;
    void MassesToPreciseMasses(const std::vector<double>& source,
                               std::vector<double>& destination) const override;
    /// In place.
    void PreciseMassesToMasses(std::vector<double>& values) const;
    void MassesToPreciseMasses(std::vector<double>& values) const;

    // The decorator interface, the constants, the modes and the raw and index conversions are
    // the inner transformator's (forwarded by the decorator base); the masses are corrected here.

    // Masses out: the inner transformator converts, then the result is corrected.
    void RawToMass(std::vector<double>& values) const override;
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override;
    double RawToMass(double raw) const override;
    void DIndexToMass(std::vector<double>& values) const override;
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override;
    double DIndexToMass(double index) const override;
    void IndexToMass(int first, int last, std::vector<double>& masses) const override;
    void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const override;
    double IndexToMass(int index) const override;

    // Masses in: uncorrected first, then the inner transformator converts.
    void MassToRaw(std::vector<double>& values) const override;
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override;
    double MassToRaw(double mass) const override;
    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override;
    int MassToIndex(double mass) const override;
    void MassToDIndex(std::vector<double>& values) const override;
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override;
    double MassToDIndex(double mass) const override;

    /// Another HPC transformator over an equal inner transformator with an equal polynomial; the
    /// use flag and the search width are not compared.
    bool IsEqual(ICalibrationTransformatorPtr other) const override;
    std::string ToString() const override;

    // ICalibrationSerializationTransformators
    /// The inner transformator's block, then the HPC block (40 fixed bytes and the coefficients).
    void SerializeToBlob(std::vector<unsigned char>& blob) const override;
    std::uint16_t GetLegacyCalibrationType() const override;
    /// The complete text form: head, HPC section, the inner transformator's data.
    void SerializeToString(std::string& text) const override;
    std::string GetSerializationPrefix() const override;
    /// The complete text form of the inner transformator.
    void SerializeDataToString(std::string& text) const override;

private:
    /// The correction function f, or the identity while the correction is off or not built.
    double Uncorrect(double preciseMass) const;
    /// The inverse of f; std::logic_error when it cannot be found.
    double MassToPreciseMassImpl(double mass) const;
    bool Active() const { return m_use && m_hpcFunction; }
    /// Builds the function (for the inverse) and its evaluator from the same values.
    void BuildCorrection(const std::vector<double>& parameters, const std::vector<double>& coefficients);

    double m_cachedMinMass = 0.0;
    double m_cachedMaxMass = 0.0;
    std::shared_ptr<const math::CFunction> m_hpcFunction;
    // The element behind m_hpcFunction, built from the same values: evaluating it directly gives
    // the function's values without a virtual call per mass.
    std::shared_ptr<const math::CSpec1dIntPolynomElemHPCExt> m_hpcEvaluator;
    ICalibrationPolynomialHPCPtr m_polynomial;
    bool m_use = true;
    double m_searchWidth = 1.0;
};

}  // namespace Transformation

/// A new HPC transformator with `polynomial` over a default Linear transformator. Errors as the
/// constructor's.
ICalibrationTransformatorPtr CreateCalibrationTransformatorHPC(ICalibrationPolynomialHPCPtr polynomial);
/// A new HPC transformator decorating a deep copy of `transformator` with `polynomial`; an empty
/// transformator or polynomial raises std::invalid_argument.
ICalibrationTransformatorPtr CreateCalibrationTransformatorHPC(ICalibrationTransformatorPtr transformator,
                                                               ICalibrationPolynomialHPCPtr polynomial);

}  // namespace calibration
}  // namespace qorv
