#include "platform/message_target.h"

#include <gtest/gtest.h>
#include <vector>

namespace quibran {
namespace {

struct Recorder : MessageTarget {
    bool post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        posted.push_back({message, wParam, lParam});
        return true;
    }
    intptr_t send(uint32_t message, uintptr_t, intptr_t lParam) override {
        return static_cast<intptr_t>(message) + lParam;
    }
    struct Msg {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Msg> posted;
};

TEST(WindowRef, ReachesItsWindowAndDoesNothingOnceItIsGone) {
    auto window = std::make_shared<Recorder>();
    const WindowRef ref{std::weak_ptr<MessageTarget>(window)};
    EXPECT_TRUE(ref.post(32774, 1, 2));
    EXPECT_EQ(ref.send(32768, 0, 5), 32773);
    ASSERT_EQ(window->posted.size(), 1u);
    EXPECT_EQ(window->posted[0].message, 32774u);
    window.reset();
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(ref.post(32774));
    EXPECT_EQ(ref.send(32768), 0);
    EXPECT_FALSE(WindowRef{}.post(1));
}

} // namespace
} // namespace quibran
