#pragma once
// Root of every calibration interface, and the copy that keeps the interface it was made through.

#include <memory>
#include <type_traits>

namespace qorv {
namespace calibration {

class ICloneable;
using ICloneablePtr = std::shared_ptr<ICloneable>;

class ICloneable {
public:
    /// A new, independent object of the same concrete class with every value copied.
    virtual ICloneablePtr Clone() const = 0;

    virtual ~ICloneable() = default;

protected:
    ICloneable() = default;
    ICloneable(const ICloneable&) = default;
    ICloneable& operator=(const ICloneable&) = default;
};

namespace detail {
[[noreturn]] void ThrowCloneOfEmptyPointer();
[[noreturn]] void ThrowCloneOfWrongType();
}  // namespace detail

/// Copies the object behind `object` through its Clone and hands the copy back through the same
/// interface. An empty pointer raises std::invalid_argument; a Clone that returns an object
/// without that interface raises std::runtime_error.
template <class T>
std::shared_ptr<std::remove_const_t<T>> CloneShared(const std::shared_ptr<T>& object) {
    static_assert(std::is_base_of_v<ICloneable, std::remove_const_t<T>>,
                  "CloneShared needs an interface derived from ICloneable");
    if (!object) {
        detail::ThrowCloneOfEmptyPointer();
    }
    const ICloneable& source = *object;
    auto copy = std::dynamic_pointer_cast<std::remove_const_t<T>>(source.Clone());
    if (!copy) {
        detail::ThrowCloneOfWrongType();
    }
    return copy;
}

}  // namespace calibration
}  // namespace qorv
