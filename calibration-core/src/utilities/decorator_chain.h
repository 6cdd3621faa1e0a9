#pragma once
// Searching the decorator chain of a transformator: the transformator itself and, as long as the
// current element is a decorator, the element it decorates.

#include <memory>
#include <type_traits>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator_decorator.h"

namespace qorv {
namespace calibration {
namespace Utilities {

/// The first element of the chain of `head` (head included) that offers interface X, or an empty
/// pointer. X is const-qualified when `head` points to a constant transformator.
template <class X, class T>
std::shared_ptr<X> FindInDecoratorChain(const std::shared_ptr<T>& head) {
    using Decorator = std::conditional_t<std::is_const_v<T>, const ICalibrationTransformatorDecorator,
                                         ICalibrationTransformatorDecorator>;
    if (auto found = std::dynamic_pointer_cast<X>(head)) {
        return found;
    }
    std::shared_ptr<Decorator> decorator = std::dynamic_pointer_cast<Decorator>(head);
    while (decorator) {
        const ICalibrationTransformatorPtr next = decorator->GetDecoratedTransformator();
        if (auto found = std::dynamic_pointer_cast<X>(next)) {
            return found;
        }
        decorator = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(next);
    }
    return {};
}

/// Unlinks the first element of the chain of `head` that offers the decorator interface X. When
/// `head` itself is one, the element it decorates is the new head and is returned; otherwise the
/// decorator before the element found is linked to the element after it, and `head` is returned
/// whether or not something was found.
template <class X>
ICalibrationTransformatorPtr RemoveFromDecoratorChain(const ICalibrationTransformatorPtr& head) {
    static_assert(std::is_base_of_v<ICalibrationTransformatorDecorator, X>,
                  "X must be a decorator interface");
    if (const auto self = std::dynamic_pointer_cast<X>(head)) {
        return self->GetDecoratedTransformator();
    }
    auto parent = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(head);
    while (parent) {
        const ICalibrationTransformatorPtr current = parent->GetDecoratedTransformator();
        if (const auto found = std::dynamic_pointer_cast<X>(current)) {
            parent->SetDecoratedTransformator(found->GetDecoratedTransformator());
            break;
        }
        parent = std::dynamic_pointer_cast<ICalibrationTransformatorDecorator>(current);
    }
    return head;
}

}  // namespace Utilities
}  // namespace calibration
}  // namespace qorv
