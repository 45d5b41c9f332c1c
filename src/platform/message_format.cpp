#include "platform/message_format.h"

namespace quibran::detail {

std::string FormatChecked(std::string_view format, fmt::format_args args,
                          std::string_view fallbackArgs) {
    try {
        return fmt::vformat(format, args);
    } catch (const fmt::format_error&) {
        // A translation whose fields do not match: keep every piece of information.
        return std::string(format) + std::string(fallbackArgs);
    }
}

} // namespace quibran::detail
