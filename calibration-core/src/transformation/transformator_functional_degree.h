#pragma once
// The polynomial degree of the relation between raw value and mass, kept by the concrete
// template transformators (1 linear, 2 quadratic, 3 cubic). Each concrete constructor sets it
// once, after its template part is built; nothing changes it afterwards.

#include <cstdint>

namespace qorv {
namespace calibration {

class TransformatorFunctionalDegree {
public:
    std::int32_t GetFunctionalDegree() const { return m_degree; }

    virtual ~TransformatorFunctionalDegree() = default;

protected:
    TransformatorFunctionalDegree() = default;
    explicit TransformatorFunctionalDegree(std::int32_t degree) : m_degree(degree) {}
    TransformatorFunctionalDegree(const TransformatorFunctionalDegree&) = default;
    TransformatorFunctionalDegree& operator=(const TransformatorFunctionalDegree&) = default;

    void SetFunctionalDegree(std::int32_t degree) { m_degree = degree; }

private:
    std::int32_t m_degree = 0;
};

}  // namespace calibration
}  // namespace qorv
