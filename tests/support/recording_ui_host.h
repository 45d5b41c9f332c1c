// A UiHost for tests: records every message box and answers from a script (Ok by default).
#pragma once

#include "platform/ui_host.h"

#include <deque>
#include <string>
#include <vector>

namespace quibran::test {

struct RecordedBox {
    uint32_t captionId;
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
};

class RecordingUiHost : public UiHost {
public:
    MessageAnswer messageBox(const WindowRef&, uint32_t captionId, const std::string& text,
                             MessageIcon icon, MessageButtons buttons) override {
        boxes.push_back({captionId, text, icon, buttons});
        if (answers.empty()) return MessageAnswer::Ok;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<RecordedBox> boxes;
    std::deque<MessageAnswer> answers;
};

} // namespace quibran::test
