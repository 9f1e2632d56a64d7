// Input: one byte choosing the host's code page, then text. The text goes through
// SI_MultiByteToUnicode as 8-bit text and through SI_UnicodeToMultiByte as UTF-16 units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

using namespace zarp::animhost;

namespace {

constexpr std::uint32_t kCodePages[] = {1252, 1250, 1257, 1251, 1256, 1253, 1255, 1254, 874, 950, 936, 932, 949, 437};

struct Receiver {
    StringReceiver base{&Receiver::narrow, &Receiver::wide};
    static void narrow(StringReceiver*, const char* text) {
        if (std::strlen(text) > (1u << 24)) std::abort();
    }
    static void wide(StringReceiver*, const char16_t* text) {
        if (std::char_traits<char16_t>::length(text) > (1u << 24)) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    host.codePage = kCodePages[data[0] % std::size(kCodePages)];
    Receiver receiver;

    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at the first zero
    const std::int16_t toWide = SI_MultiByteToUnicode(&player, bytes.c_str(), &receiver.base);
    if (toWide != 1 && toWide != -1) std::abort();

    std::u16string units;
    for (std::size_t i = 1; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const std::int16_t toNarrow = SI_UnicodeToMultiByte(&player, units.c_str(), &receiver.base);
    if (toNarrow != 1 && toNarrow != -1) std::abort();
    return 0;
}
