#include "platform/resource_strings.h"

#include "platform/locale_id.h"
#include "platform/message_format.h"
#include "support/capture_file_builder.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

std::variant<ResourceStrings, LangFileError> Parse(std::string_view text) {
    return ResourceStrings::Parse({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                  "test.lang");
}

TEST(LangFile, ParsesNumbersTextsEscapesAndComments) {
    const auto r = Parse("\xEF\xBB\xBF# comment\r\n\n 139 =  (none)\r\n9036=Line one\\nLine "
                         "two\\t\\\\ end  \n  20057\t= QUIBRAN Error");
    ASSERT_TRUE(std::holds_alternative<ResourceStrings>(r));
    const auto& s = std::get<ResourceStrings>(r);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.get(139), "(none)");
    EXPECT_EQ(s.get(9036), "Line one\nLine two\t\\ end  ");
    EXPECT_EQ(s.get(20057), "QUIBRAN Error") << "no newline at the end of the file";
    EXPECT_EQ(s.get(4242), "[string 4242]");
    EXPECT_FALSE(s.has(4242));
}

TEST(LangFile, RejectsDamagedFilesNamingTheLine) {
    struct Case {
        std::string text;
        size_t line;
    };
    const Case cases[] = {
        {"1 = a\nno number here\n", 2},
        {"12 a\n", 1},
        {"1 = a\n1 = b\n", 2},
        {"1 = bad \\q escape\n", 1},
        {"1 = ends in \\", 1},
        {"99999999999 = too big\n", 1},
        {std::string("1 = nul \0 inside\n", 17), 1},
        {"1 = " + std::string(9000, 'x') + "\n", 1},
    };
    for (const auto& c : cases) {
        const auto r = Parse(c.text);
        ASSERT_TRUE(std::holds_alternative<LangFileError>(r)) << c.text.substr(0, 30);
        EXPECT_EQ(std::get<LangFileError>(r).line, c.line) << c.text.substr(0, 30);
    }
}

TEST(LangFile, EveryStringOfTheEnglishFileIsWellFormed) {
    auto r = LoadLanguage(1033, {QUIBRAN_TEST_LANG_DIR});
    ASSERT_TRUE(std::holds_alternative<ResourceStrings>(r))
        << std::get<LangFileError>(r).describe();
    const auto& s = std::get<ResourceStrings>(r);
    for (uint32_t id : {119u, 139u, 140u, 141u, 9034u, 9036u, 20044u, 20045u, 20057u})
        EXPECT_TRUE(s.has(id)) << id;
    EXPECT_EQ(s.get(140), "ZX-7100 + KB-54");
    EXPECT_EQ(s.get(141), "ZX-7100A + KB-54");
}

TEST(LoadLanguage, FallsBackTo1033AndExplainsAMissingFile) {
    test::TempDir dir;
    test::write_file(dir / "quibran1033.lang", test::Bytes{'1', '=', 'E', 'n'});
    test::write_file(dir / "quibran1031.lang", test::Bytes{'1', '=', 'D', 'e'});

    auto german = LoadLanguage(1031, {dir.path()});
    ASSERT_TRUE(std::holds_alternative<ResourceStrings>(german));
    EXPECT_EQ(std::get<ResourceStrings>(german).get(1), "De");
    auto french = LoadLanguage(1036, {dir / "nowhere", dir.path()});
    ASSERT_TRUE(std::holds_alternative<ResourceStrings>(french));
    EXPECT_EQ(std::get<ResourceStrings>(french).get(1), "En");
    EXPECT_EQ(std::get<ResourceStrings>(french).localeId(), 1033u);

    auto none = LoadLanguage(1036, {dir / "nowhere"});
    ASSERT_TRUE(std::holds_alternative<LangFileError>(none));
    EXPECT_NE(std::get<LangFileError>(none).describe().find("nowhere"), std::string::npos);

    test::write_file(dir / "quibran1040.lang", test::Bytes{'x'});
    auto damaged = LoadLanguage(1040, {dir.path()});
    ASSERT_TRUE(std::holds_alternative<LangFileError>(damaged)) << "a damaged file is no fallback";
}

TEST(LocaleId, MapsLocaleNamesAndFallsBackToEnglish) {
    struct Case {
        const char* name;
        uint32_t lcid;
    };
    for (const Case c :
         {Case{"en_US.UTF-8", 1033}, Case{"de_DE.UTF-8@euro", 1031}, Case{"de_AT", 3079},
          Case{"de_LU", 1031}, Case{"fr_CA.utf8", 3084}, Case{"ja", 1041}, Case{"C", 1033},
          Case{"POSIX", 1033}, Case{"", 1033}, Case{"xx_YY", 1033}})
        EXPECT_EQ(LocaleIdFromName(c.name), c.lcid) << c.name;
}

TEST(MessageFormat, FillsFieldsAndNeverFailsOnAMismatchedTranslation) {
    EXPECT_EQ(FormatMessageText("Create the folder {}?", "/tmp/x"), "Create the folder /tmp/x?");
    EXPECT_EQ(FormatMessageText("{1} before {0}", 1, 2), "2 before 1");
    // A translation with more fields than arguments, or a printf-style field, keeps the
    // arguments visible instead of crashing or printing memory.
    EXPECT_EQ(FormatMessageText("{} and {}", 7), "{} and {} 7");
    EXPECT_EQ(FormatMessageText("%s %n {", "a"), "%s %n { a");
}

} // namespace
} // namespace quibran
