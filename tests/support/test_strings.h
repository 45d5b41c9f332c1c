// The English language file of the build, for tests that check texts by string number.
#pragma once

#include "platform/resource_strings.h"

#include <gtest/gtest.h>

namespace quibran::test {

inline const ResourceStrings& EnglishStrings() {
    static const ResourceStrings strings = [] {
        auto r = LoadLanguage(1033, {QUIBRAN_TEST_LANG_DIR});
        if (auto* e = std::get_if<LangFileError>(&r)) {
            ADD_FAILURE() << e->describe();
            return ResourceStrings{};
        }
        return std::get<ResourceStrings>(std::move(r));
    }();
    return strings;
}

} // namespace quibran::test
