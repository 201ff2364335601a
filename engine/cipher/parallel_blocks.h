#pragma once

#include <cstddef>
#include <functional>

namespace sundrel {

// Below this many bytes a second thread costs more than it saves.
inline constexpr std::size_t two_thread_threshold = std::size_t{256} << 10;

// Calls work(offset, length) over [0, total), cut only at multiples of `unit`: as two
// halves at once, the second on a worker kept for it, when total is at least
// two_thread_threshold and the machine has a second core; else in one call here. The
// halves run together, so each may touch only its own range. An exception from either
// reaches the caller once both have ended.
void in_two_halves(std::size_t total, std::size_t unit,
                   const std::function<void(std::size_t offset, std::size_t length)>& work);

}  // namespace sundrel
