// fscommand reaches the player as GetURL "FSCommand:command" with the arguments as the window. A
// player inside a host has no standalone window to quit, fill the screen or scale, nor programs to
// start: every command is written to the player's log and otherwise ignored.
#include <string>

#include "player/display/display_classes.h"
#include "player/display/script_bridge.h"
#include "player/script/conversions.h"

namespace player {

bool fsCommand(const ScriptServices& services, std::u16string_view url, std::u16string_view arguments) {
    constexpr std::u16string_view PREFIX = u"fscommand:";
    if (url.size() < PREFIX.size()) return false;
    for (std::size_t i = 0; i < PREFIX.size(); ++i) {
        char16_t c = url[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != PREFIX[i]) return false;
    }
    if (services.log) {
        services.log("fscommand " + script::toUtf8(url.substr(PREFIX.size())) + " (" + script::toUtf8(arguments) +
                     "): ignored");
    }
    return true;
}

}  // namespace player
