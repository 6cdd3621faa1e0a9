#pragma once
// How the KVF front ends hand a container list to a caller, in one place: the analysis
// information, the segment and the spectrum parameter all deliver their parameter values (six
// value kinds, with or without a spectrum-type key) the same way.

#include <cstdint>

#include "omra/src/omrabase/omra_log.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Clears `values`, lets `fill` put the container's list into it and answers whether anything
/// was delivered; any failure leaves through TranslateCurrentException.
template <class List, class Fill>
int32_t FillList(List& values, Fill&& fill) {
    return Translated([&] {
        values.clear();
        fill(values);
        return ::QORV::OMRA::READ::Delivered(!values.empty());
    });
}

/// The parameter values of one kind that `source` (a segment or spectrum condition) holds.
template <class Source, class Values>
int32_t DeliverParameterValues(const Source& source, Values& values) {
    return FillList(values, [&](Values& out) { source.GetParameterValues(out); });
}

/// The parameter values of one kind that `source` holds for the spectrum type `key`.
template <class Source, class Key, class Values>
int32_t DeliverParameterValues(const Source& source, const Key& key, Values& values) {
    return FillList(values, [&](Values& out) { source.GetParameterValues(key, out); });
}

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
