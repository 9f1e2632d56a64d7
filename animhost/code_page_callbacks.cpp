// The code-page table served to the player: 8-bit text of the host's ANSI code page to UTF-16
// and back, handed to the player's receiver, which copies it during the call.
#include <cstdint>
#include <string_view>

#include "animhost/code_pages.h"
#include "animhost/host_callbacks.h"
#include "animhost/host_instance.h"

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
    const auto converted = codePageToUtf16(codePageOf(instance), std::string_view(text));
    if (!converted) return -1;
    receiver->receiveWide(receiver, converted->c_str());
    return 1;
}

std::int16_t SI_UnicodeToMultiByte(PlayerInstance* instance, const char16_t* text, StringReceiver* receiver) {
    if (!text) return 1;
    if (!receiver || !receiver->receiveNarrow) return -1;
    const auto converted = utf16ToCodePage(codePageOf(instance), std::u16string_view(text));
    if (!converted) return -1;
    receiver->receiveNarrow(receiver, converted->c_str());
    return 1;
}

}  // extern "C"
