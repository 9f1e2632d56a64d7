// The language of the host's locale as the scripts name it (System.capabilities.language): the
// two-letter code, with the region for Chinese ("zh-CN", "zh-TW"), or "xu" when unknown.
#pragma once

#include <string>
#include <string_view>

namespace player {

// From a POSIX locale name ("de_DE.UTF-8", "pt_BR", "zh_TW.Big5"); the C and POSIX locales are
// English.
std::string languageOfLocale(std::string_view locale);
// From the environment: LC_ALL, then LC_MESSAGES, then LANG (the first one set and not empty).
std::string hostLanguage();

}  // namespace player
