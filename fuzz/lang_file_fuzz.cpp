// Language files: the parser on the input as a file's bytes.
#include "platform/resource_strings.h"

#include <cstddef>
#include <cstdint>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quibran;
    auto parsed = ResourceStrings::Parse({data, size}, "quibran1033.lang");
    if (auto* error = std::get_if<LangFileError>(&parsed)) {
        (void)error->describe();
        return 0;
    }
    const ResourceStrings& strings = std::get<ResourceStrings>(parsed);
    // A missing id reads as its placeholder, a present one as its text.
    for (uint32_t id : {0u, 1u, 119u, 9036u, 20057u, 0xFFFFFFFFu})
        if (!strings.has(id) && strings.get(id).empty()) __builtin_trap();
    return 0;
}
