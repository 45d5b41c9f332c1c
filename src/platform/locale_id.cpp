#include "platform/locale_id.h"

#include <array>
#include <cstdlib>
#include <string>

namespace quibran {

namespace {

struct LocaleEntry {
    std::string_view name; // language, or language_TERRITORY
    uint32_t lcid;
};

// The territories first, so that "de_AT" is not taken as plain "de".
constexpr std::array kLocales{
    LocaleEntry{"en_US", 1033}, LocaleEntry{"en_GB", 2057}, LocaleEntry{"en_AU", 3081},
    LocaleEntry{"en_CA", 4105}, LocaleEntry{"de_DE", 1031}, LocaleEntry{"de_AT", 3079},
    LocaleEntry{"de_CH", 2055}, LocaleEntry{"fr_FR", 1036}, LocaleEntry{"fr_BE", 2060},
    LocaleEntry{"fr_CA", 3084}, LocaleEntry{"fr_CH", 4108}, LocaleEntry{"it_IT", 1040},
    LocaleEntry{"es_ES", 3082}, LocaleEntry{"es_MX", 2058}, LocaleEntry{"pt_BR", 1046},
    LocaleEntry{"pt_PT", 2070}, LocaleEntry{"nl_NL", 1043}, LocaleEntry{"nl_BE", 2067},
    LocaleEntry{"sv_SE", 1053}, LocaleEntry{"da_DK", 1030}, LocaleEntry{"nb_NO", 1044},
    LocaleEntry{"fi_FI", 1035}, LocaleEntry{"pl_PL", 1045}, LocaleEntry{"cs_CZ", 1029},
    LocaleEntry{"hu_HU", 1038}, LocaleEntry{"ru_RU", 1049}, LocaleEntry{"tr_TR", 1055},
    LocaleEntry{"ja_JP", 1041}, LocaleEntry{"ko_KR", 1042}, LocaleEntry{"zh_CN", 2052},
    LocaleEntry{"zh_TW", 1028}, LocaleEntry{"en", 1033},    LocaleEntry{"de", 1031},
    LocaleEntry{"fr", 1036},    LocaleEntry{"it", 1040},    LocaleEntry{"es", 3082},
    LocaleEntry{"pt", 2070},    LocaleEntry{"nl", 1043},    LocaleEntry{"sv", 1053},
    LocaleEntry{"da", 1030},    LocaleEntry{"nb", 1044},    LocaleEntry{"no", 1044},
    LocaleEntry{"fi", 1035},    LocaleEntry{"pl", 1045},    LocaleEntry{"cs", 1029},
    LocaleEntry{"hu", 1038},    LocaleEntry{"ru", 1049},    LocaleEntry{"tr", 1055},
    LocaleEntry{"ja", 1041},    LocaleEntry{"ko", 1042},    LocaleEntry{"zh", 2052},
};

} // namespace

uint32_t LocaleIdFromName(std::string_view name) {
    // Cut the codeset and modifier: "de_DE.UTF-8@euro" -> "de_DE".
    const size_t cut = name.find_first_of(".@");
    if (cut != std::string_view::npos) name = name.substr(0, cut);
    for (const auto& e : kLocales)
        if (e.name == name) return e.lcid;
    const size_t underscore = name.find('_');
    if (underscore != std::string_view::npos) {
        const std::string_view language = name.substr(0, underscore);
        for (const auto& e : kLocales)
            if (e.name == language) return e.lcid;
    }
    return kDefaultLocaleId;
}

uint32_t LocaleIdFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') return LocaleIdFromName(v);
    }
    return kDefaultLocaleId;
}

} // namespace quibran
