/*
 * Reduces a POSIX locale name, given or read from the environment, to a script language code:
 * encoding and modifier are cut off first, then the part before the region is checked and lowered.
 */
#include "player/display/host_locale.h"

#include <cstdlib>

namespace player {

std::string languageOfLocale(std::string_view locale) {
    const std::size_t end = locale.find_first_of(".@");
    const std::string_view name = locale.substr(0, end);
    if (name == "C" || name == "POSIX") return "en";
    const std::string_view language = name.substr(0, name.find_first_of("_-"));
    if (language.size() != 2) return "xu";
    std::string code;
    for (char c : language) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return "xu";
        code.push_back(c);
    }
    if (code == "zh") {
        const std::size_t separator = name.find_first_of("_-");
        const std::string_view region = separator == std::string_view::npos ? "" : name.substr(separator + 1);
        // The region's case counts, and a missing or other region falls to the last choice:
        // "zh_TW.Big5" gives "zh-TW", while "zh" and "zh_tw" give "zh-CN".
        return region == "TW" || region == "HK" || region == "MO" ? "zh-TW" : "zh-CN";
    }
    return code;
}

std::string hostLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return languageOfLocale(value);
    }
    return "en";
}

}  // namespace player
