// What the core asks of the user interface: message boxes. The application implements it with
// QMessageBox; tests implement it with a scripted answerer that records every box.
//
// Thread: called on the user-interface thread only.
#pragma once

#include "platform/message_target.h"

#include <cstdint>
#include <string>

namespace quibran {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class UiHost {
public:
    virtual ~UiHost() = default;
    /// Shows a modal box over owner with the caption resource string captionId and text.
    virtual MessageAnswer messageBox(const WindowRef& owner, uint32_t captionId,
                                     const std::string& text, MessageIcon icon,
                                     MessageButtons buttons) = 0;
};

} // namespace quibran
