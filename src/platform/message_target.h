// Window messages between the parts of the program: a window that takes private messages
// implements MessageTarget; senders hold a WindowRef, which does nothing once its window is gone.
//
// Thread: post may be called from any thread (the link's I/O threads post to the main window);
// send only on the target's own thread.
#pragma once

#include <cstdint>
#include <memory>

namespace quibran {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    /// Queues the message for the target's thread; returns false when it was not queued.
    virtual bool post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    /// Handles the message now and returns its result.
    virtual intptr_t send(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

class WindowRef {
public:
    WindowRef() = default;
    explicit WindowRef(std::weak_ptr<MessageTarget> target) : target_(std::move(target)) {}

    bool post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const {
        const auto t = target_.lock();
        return t && t->post(message, wParam, lParam);
    }
    intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) const {
        const auto t = target_.lock();
        return t ? t->send(message, wParam, lParam) : 0;
    }
    bool alive() const { return !target_.expired(); }

private:
    std::weak_ptr<MessageTarget> target_;
};

} // namespace quibran
