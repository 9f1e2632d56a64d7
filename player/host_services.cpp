/*
 * Carries the player's calls to the host through its own copy of the host's function tables. copy
 * fills the tables, and until it has succeeded they are empty. Each call then looks its function
 * up with slot, packs the arguments into the host's records and turns the result into a bool, a
 * value or an empty optional. For stored data and URLs, true means only that the host took the
 * request; the outcome comes later under the request id.
 */
#include "player/host_services.h"

#include <cstdint>

namespace player {
namespace {

// Host-visible slot count of every SystemInterface table; the rest carry no tables.
constexpr std::array<std::size_t, SYSTEM_TABLE_COUNT> HOST_TABLE_SLOTS = {
    0, 4, 1, 2, 5, 5, 1, TEXT_SLOTS, 1, 14, 30, 0, 0, 0, 0, 2,
};

// The result only points at the text, which must outlive the host call. The length counts UTF-16
// units, so a character outside the basic plane counts as two.
PlayerText utf16(std::u16string_view text) {
    return PlayerText{text.data(), TEXT_ENCODING_UTF16, static_cast<std::int32_t>(text.size())};
}

}  // namespace

bool HostServices::copy(const SystemInterface& systemInterface) {
    // A record larger than the known one is accepted, a smaller one is not, since reading its
    // tables could run past its end. On refusal the earlier tables stay as they were.
    if (systemInterface.version != 1 || systemInterface.size < sizeof(SystemInterface)) return false;
    for (std::size_t table = 0; table < SYSTEM_TABLE_COUNT; ++table) {
        const AnyFunction* source = systemInterface.tables[table];
        // Clearing first means that a table the host leaves out ends up empty, even if an earlier
        // copy had filled it.
        tables[table].clear();
        // The host gives no lengths, so the fixed counts decide how much is read: table 1 must
        // have 4 entries. A table with count 0 stays empty even if its pointer is set.
        if (source) tables[table].assign(source, source + HOST_TABLE_SLOTS[table]);
    }
    return true;
}

std::span<const AnyFunction> HostServices::table(int number) const {
    // An unknown number gives an empty span. A valid one gives a view into the stored table, which
    // another copy() would invalidate.
    if (number < 0 || number >= SYSTEM_TABLE_COUNT) return {};
    return tables[static_cast<std::size_t>(number)];
}

bool HostServices::requestUrl(PlayerInstance* self, const char* scheme, const char* path, std::uint16_t requestId) const {
    auto fn = slot<SI_RequestUrlFn>(SYS_TABLE_URL, URL_REQUEST);
    if (!fn) return false;
    // The descriptor lives on the stack and is valid only during the call.
    UrlRequestDescriptor descriptor{scheme, nullptr, nullptr, path};
    return fn(self, &descriptor, requestId) != 0;
}

void HostServices::reportError(PlayerInstance* self, std::int16_t code) const {
    if (auto fn = slot<SI_ReportErrorFn>(SYS_TABLE_ERROR, ERROR_REPORT)) fn(self, code);
}

bool HostServices::setPersistentData(PlayerInstance* self, const char* location, const char* name,
                                     std::span<const std::uint8_t> data, bool remove, std::int32_t requestId) const {
    auto fn = slot<SI_SetPersistentDataFn>(SYS_TABLE_PERSISTENT_DATA, PD_SET);
    // The host takes a 32-bit length, so a larger size is refused here rather than cut short by
    // the cast.
    if (!fn || data.size() > UINT32_MAX) return false;
    // Absent data asks the host to delete the object.
    const void* bytes = remove ? nullptr : data.data();
    return fn(self, location, name, bytes, static_cast<std::uint32_t>(data.size()), requestId) != 0;
}

bool HostServices::getPersistentDataSize(PlayerInstance* self, const char* location, const char* name,
                                         std::int32_t requestId) const {
    auto fn = slot<SI_GetPersistentDataSizeFn>(SYS_TABLE_PERSISTENT_DATA, PD_GET_SIZE);
    // The size itself is not returned here; it arrives in the reply that carries requestId.
    return fn && fn(self, location, name, requestId) != 0;
}

bool HostServices::readPersistentData(PlayerInstance* self, const char* location, const char* name,
                                      std::span<std::uint8_t> buffer, std::int32_t requestId) const {
    auto fn = slot<SI_ReadPersistentDataFn>(SYS_TABLE_PERSISTENT_DATA, PD_READ);
    if (!fn || buffer.size() > UINT32_MAX) return false;
    // Success means the read was accepted, not that the buffer is filled.
    return fn(self, location, name, buffer.data(), static_cast<std::uint32_t>(buffer.size()), requestId) != 0;
}

std::uint32_t HostServices::maxPersistentStorage(PlayerInstance* self) const {
    auto fn = slot<SI_GetMaxPersistentStorageFn>(SYS_TABLE_PERSISTENT_DATA, PD_GET_MAX_STORAGE);
    if (!fn) return 0;
    std::int32_t most = 0;
    // A negative limit is taken as none, because the cast would turn -1 into 4294967295.
    if (fn(self, nullptr, &most) == 0 || most < 0) return 0;
    return static_cast<std::uint32_t>(most);
}

void HostServices::cancelPersistentRequest(PlayerInstance* self, std::int32_t requestId) const {
    if (auto fn = slot<SI_CancelSharedObjectRequestFn>(SYS_TABLE_PERSISTENT_DATA, PD_CANCEL)) fn(self, requestId);
}

std::optional<std::u16string> HostServices::multiByteToUnicode(PlayerInstance* self, const std::string& text) const {
    auto fn = slot<SI_MultiByteToUnicodeFn>(SYS_TABLE_CODE_PAGE, CP_MULTI_BYTE_TO_UNICODE);
    if (!fn) return std::nullopt;
    // The host calls back through plain function pointers, which cannot capture anything, so the
    // result travels in the object itself: the callback casts the base pointer back to Receiver.
    struct Receiver : StringReceiver {
        std::u16string wide;
        bool received = false;
    } receiver;
    receiver.receiveNarrow = [](StringReceiver*, const char*) {};
    receiver.receiveWide = [](StringReceiver* self, const char16_t* wide) {
        auto* r = static_cast<Receiver*>(self);
        // The text is copied up to its terminator during the callback. A null pointer still counts
        // as received and leaves the string empty.
        if (wide) r->wide = wide;
        r->received = true;
    };
    // Only 1 is success here, while the other calls accept any nonzero result.
    if (fn(self, text.c_str(), &receiver) != 1) return std::nullopt;
    // Empty input may go without a callback and gives an empty string; for other input, silence is
    // a failure.
    if (!receiver.received && !text.empty()) return std::nullopt;
    return std::move(receiver.wide);
}

void* HostServices::createFont(PlayerInstance* self, std::u16string_view face, std::uint16_t sizePixels, bool bold,
                               bool italic) const {
    auto fn = slot<SI_CreateFontFn>(SYS_TABLE_TEXT, TEXT_CREATE_FONT);
    if (!fn) return nullptr;
    // The host reads the face up to its terminator.
    const std::u16string terminated(face);
    // name points into `terminated`, and the request points at name, so both must live until the
    // host call returns.
    const PlayerText name = utf16(terminated);
    const FontRequest request{&name, sizePixels, static_cast<std::uint8_t>(bold), static_cast<std::uint8_t>(italic)};
    void* font = nullptr;
    if (fn(self, &request, &font) == 0) return nullptr;
    return font;
}

// fontMetrics, textWidth and drawText are passed no font, so the choice of font reaches the host
// only through this call.
bool HostServices::selectFont(PlayerInstance* self, void* font) const {
    auto fn = slot<SI_SelectFontFn>(SYS_TABLE_TEXT, TEXT_SELECT_FONT);
    return fn && fn(self, font) != 0;
}

void HostServices::deleteFont(PlayerInstance* self, void* font) const {
    if (auto fn = slot<SI_DeleteFontFn>(SYS_TABLE_TEXT, TEXT_DELETE_FONT)) fn(self, font);
}

std::optional<HostServices::Metrics> HostServices::fontMetrics(PlayerInstance* self) const {
    auto fn = slot<SI_GetFontMetricsFn>(SYS_TABLE_TEXT, TEXT_GET_FONT_METRICS);
    if (!fn) return std::nullopt;
    // The host stores nothing when it cannot read the metrics: a negative ascent marks that.
    Metrics metrics{-1, 0, 0};
    // The call's own result is not used: the marker shows whether anything was stored, and an
    // ascent of 0 counts as valid.
    fn(self, nullptr, &metrics.ascent, &metrics.descent, &metrics.spaceWidth);
    if (metrics.ascent < 0) return std::nullopt;
    return metrics;
}

std::optional<std::int32_t> HostServices::textWidth(PlayerInstance* self, std::u16string_view text) const {
    auto fn = slot<SI_GetTextWidthFn>(SYS_TABLE_TEXT, TEXT_GET_WIDTH);
    if (!fn) return std::nullopt;
    const PlayerText measured = utf16(text);
    std::int32_t width = 0;
    // A failed measurement gives nullopt, which keeps it apart from a true width of 0.
    if (fn(self, nullptr, &measured, &width) == 0) return std::nullopt;
    return width;
}

// Reports nothing back, so a caller cannot tell whether the host has this slot; the same holds for
// endTextDraw.
void HostServices::beginTextDraw(PlayerInstance* self) const {
    if (auto fn = slot<SI_BeginTextDrawFn>(SYS_TABLE_TEXT, TEXT_BEGIN_DRAW)) fn(self, nullptr);
}

void HostServices::endTextDraw(PlayerInstance* self) const {
    if (auto fn = slot<SI_EndTextDrawFn>(SYS_TABLE_TEXT, TEXT_END_DRAW)) fn(self, nullptr);
}

bool HostServices::drawText(PlayerInstance* self, std::uint16_t ascent, std::u16string_view text,
                            const TextStyle& style) const {
    auto fn = slot<SI_DrawTextFn>(SYS_TABLE_TEXT, TEXT_DRAW);
    if (!fn) return false;
    // The text goes with its length, so the view needs no terminator of its own, but it and the
    // style must stay valid during the call.
    const PlayerText drawn = utf16(text);
    return fn(self, ascent, &drawn, &style) != 0;
}

}  // namespace player
