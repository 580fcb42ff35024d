#pragma once

// A hook a test sets on one thread that the code calls on another, where it stands still for the
// test. The call takes a copy under the lock and runs it outside, so that a hook may wait, or set
// another hook, without holding anyone else.

#include <functional>
#include <mutex>

namespace VFoundation {

template <typename... Args>
class GuardedHook {
public:
    void Set(std::function<void(Args...)> hook)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_hook = std::move(hook);
    }

    void operator()(Args... args) const
    {
        std::function<void(Args...)> hook;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            hook = m_hook;
        }
        if (hook)
            hook(args...);
    }

private:
    mutable std::mutex m_lock;
    std::function<void(Args...)> m_hook;
};

} // namespace VFoundation
