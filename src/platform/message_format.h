// The checked formatter for resource strings that take arguments. The format comes from a
// language file, so it is outside input: a text whose fields do not fit the arguments never
// reaches printf and never throws; it is shown with its arguments appended instead.
#pragma once

#include "platform/resource_strings.h"

#include <fmt/format.h>
#include <string>
#include <string_view>

namespace quibran {

namespace detail {
std::string FormatChecked(std::string_view format, fmt::format_args args,
                          std::string_view fallbackArgs);
} // namespace detail

template <typename... Args>
std::string FormatMessageText(std::string_view format, const Args&... args) {
    std::string joined;
    ((joined += " ", joined += fmt::format("{}", args)), ...);
    return detail::FormatChecked(format, fmt::make_format_args(args...), joined);
}

/// Resource string id filled with args.
template <typename... Args>
std::string FormatResource(const ResourceStrings& strings, uint32_t id, const Args&... args) {
    return FormatMessageText(strings.get(id), args...);
}

} // namespace quibran
