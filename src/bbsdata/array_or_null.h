// The one way the data layer allocates a block that may not fit: a null
// pointer in place of an exception, for the caller to report.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace vane {

// A new array of `count` elements (left as the element type initialises
// them), or nullptr when there is not memory for it.
template <class T>
std::unique_ptr<T[]> array_or_null(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace vane
