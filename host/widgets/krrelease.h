#pragma once
// What a table or its owner lets go of after a reload (up to thousands of maps) is freed on the
// application's thread pool, a moment after the GUI thread has shown the reload: freeing it on the
// GUI thread would hold the thread up, and a worker freeing it at once takes a core (and the
// allocator's and the kernel's memory locks) from the GUI thread while it paints the reload.
#include <functional>
#include <utility>

namespace kr {
// runs `release` on the thread pool once the GUI thread has had a quiet moment (at once when
// called from another thread or without an application)
void releaseSoon(std::function<void()> release);
} // namespace kr

template <typename T>
void krReleaseLater(T data)
{
    kr::releaseSoon([data = std::move(data)]() mutable { data = T(); });
}
