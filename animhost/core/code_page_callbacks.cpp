// The code-page table served to the player: 8-bit text of the host's ANSI code page to UTF-16
// and back, handed to the player's receiver, which copies it during the call.
#include <cstdint>
#include <string_view>

#include "animhost/text/code_pages.h"
#include "animhost/core/entry_guard.h"
#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

namespace zarp::animhost {

namespace {

std::uint32_t codePageOf(PlayerInstance* instance) {
    const HostInstance* host = hostOf(instance);
    return classifyCodePage(host ? host->codePage : 1252).codePage;
}

}  // namespace

extern "C" {

std::int16_t SI_MultiByteToUnicode(PlayerInstance* instance, const char* text, StringReceiver* receiver) {
    // No text needs no units: nothing to hand over, and that counts as done.
    if (!text) return 1;
    if (!receiver || !receiver->receiveWide) return -1;
    return guardedEntry<std::int16_t>(-1, [&]() -> std::int16_t {
        const WideText converted = codePageToUtf16(codePageOf(instance), std::string_view(text));
        if (converted.status != ConversionStatus::Ok) return -1;
        receiver->receiveWide(receiver, converted.text.c_str());
        return 1;
    });
}

std::int16_t SI_UnicodeToMultiByte(PlayerInstance* instance, const char16_t* text, StringReceiver* receiver) {
    if (!text) return 1;
    if (!receiver || !receiver->receiveNarrow) return -1;
    return guardedEntry<std::int16_t>(-1, [&]() -> std::int16_t {
        const NarrowText converted = utf16ToCodePage(codePageOf(instance), std::u16string_view(text));
        if (converted.status != ConversionStatus::Ok) return -1;
        receiver->receiveNarrow(receiver, converted.text.c_str());
        return 1;
    });
}

}  // extern "C"

}  // namespace zarp::animhost
