// The host's life: the order of every call into the player, and the release of everything a host
// holds in the order the player needs (player first, its memory and library last).
#include "animhost/core/host_lifecycle.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "animhost/core/host_trace.h"
#include "animhost/core/persist_callbacks.h"
#include "animhost/core/player_library_path.h"
#include "animhost/core/system_interface.h"
#include "animhost/text/code_pages.h"

namespace zarp::animhost {

namespace {

constexpr std::uint32_t CREATE_FLAGS = 0x200 | 0x400;  // 0x400: the host serves UTF-16 text
constexpr std::int32_t DEFAULT_FRAME_INTERVAL_MS = 100;
constexpr std::int32_t PLAYER_MODE = 2;

// Lets loadMovie refuse a player without a table before it asks for a single slot.
bool hasOperationsTable(const HostInstance& host) {
    return host.player && host.player->descriptor && host.player->descriptor->operations;
}

// A new opaque white buffer of that size, handed to the player. The host reads and draws text into
// the new buffer from the moment the player is told (the player may draw into it at once); the old
// one is released only once the player took the new one, and a refusal brings it back.
bool registerFrameBuffer(HostInstance& host, std::int32_t width, std::int32_t height) {
    auto setFrameBuffer = playerOperation<PlayerSetFrameBufferFn>(host, OP_PLAYER_SET_FRAME_BUFFER);
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    HostBlock<std::uint32_t> buffer(static_cast<std::uint32_t*>(hostAllocate(pixelCount * sizeof(std::uint32_t))));
    if (!buffer) return false;
    std::memset(buffer.get(), 0xFF, pixelCount * sizeof(std::uint32_t));

    const HostBlock<std::uint32_t>::pointer oldPixels = host.pixels;
    const std::int32_t oldWidth = host.width, oldHeight = host.height;
    const std::uint32_t oldStride = host.rowStride;
    HostBlock<std::uint32_t> old = std::exchange(host.frameBuffer, std::move(buffer));
    host.pixels = host.frameBuffer.get();
    host.width = width;
    host.height = height;
    host.rowStride = static_cast<std::uint32_t>(width) * 4u;
    if (!setFrameBuffer || setFrameBuffer(host.player, host.pixels, static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height),
                                          static_cast<std::uint16_t>(host.rowStride)) == 0) {
        host.frameBuffer = std::move(old);
        host.pixels = oldPixels;
        host.width = oldWidth;
        host.height = oldHeight;
        host.rowStride = oldStride;
        return false;
    }
    return true;
}

// The size test comes first so that data shorter than three bytes is not read past its end. "FWS"
// and "CWS" pass; "ZWS", the LZMA form of SWF, is refused.
bool hasMovieSignature(std::span<const std::uint8_t> data) {
    return data.size() >= 3 && (data[0] == 'F' || data[0] == 'C') && data[1] == 'W' && data[2] == 'S';
}

std::string movieUrlOf(const char* name) {
    std::string url = std::string("file://") + name;
    std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

}  // namespace

HostPointer createHost(std::int32_t width, std::int32_t height, std::int32_t memoryKB, const char* libraryName) {
    if (width <= 0 || width > MAX_FRAME_WIDTH || height <= 0 || height > MAX_FRAME_HEIGHT || memoryKB <= 0 ||
        memoryKB > MAX_PLAYER_MEMORY_KB || !libraryName) {
        return nullptr;
    }
    HostPointer host(new (std::nothrow) HostInstance{});
    if (!host) return nullptr;

    // 1. Sizes, defaults and the code page.
    host->width = width;
    host->height = height;
    host->playerMemorySize = static_cast<std::uint32_t>(memoryKB) * 1024u;
    host->frameInterval = -1;
    host->frameCount = -1;
    host->errorCode = 0;
    host->textEncoding = TEXT_ENCODING_UTF16;
    host->storageSettings = StorageSettings{};
    const CodePageInfo codePage = classifyCodePage(systemAnsiCodePage());
    host->codePage = codePage.codePage;
    host->codePageClass = codePage.codePageClass;

    // 2. The player library and its creation entry point.
    host->library.reset(openPlayerLibrary(libraryName));
    if (!host->library) return nullptr;
    auto createPlayer = reinterpret_cast<FI_CreatePlayerFn>(::dlsym(host->library.get(), "FI_CreatePlayer"));
    if (!createPlayer) return nullptr;

    // 3. The drawing context with the default font.
    if (host->text.init(host->codePageClass) != TextStatus::Ok) return nullptr;

    // 4. The URL requests.
    startUrlRequests(host->urls);

    // 5. The player's memory.
    host->playerMemory.reset(hostAllocate(host->playerMemorySize));
    if (!host->playerMemory) return nullptr;

    // 6. The player, given the callbacks; the tables live only for this call.
    {
        SystemInterfaceTables systemInterface;
        host->player = createPlayer(host->playerMemory.get(), host->playerMemorySize, host.get(),
                                    &systemInterface.record, CREATE_FLAGS);
    }
    if (!host->player) {
        HostTrace("ERROR: CreatePlayer failed\n");
        return nullptr;
    }

    // 7. The code-page class; a player without it cannot serve this host.
    auto setCodePageClass = playerOperation<PlayerSetCodePageClassFn>(*host, OP_PLAYER_SET_CODE_PAGE_CLASS);
    if (!setCodePageClass) return nullptr;
    setCodePageClass(host->player, host->codePageClass);

    // 8. and 9. The frame buffer, opaque white until the first frame, registered with the player.
    if (!registerFrameBuffer(*host, width, height)) return nullptr;
    return host;
}

bool resizeFrameBuffer(HostInstance& host, std::int32_t width, std::int32_t height) {
    if (width <= 0 || width > MAX_FRAME_WIDTH || height <= 0 || height > MAX_FRAME_HEIGHT) return false;
    return registerFrameBuffer(host, width, height);
}

bool loadMovie(HostInstance& host, std::span<const std::uint8_t> data, const char* name) {
    HostTrace("Setting SWF Buffer ...");
    auto checkValidity = host.library ? reinterpret_cast<FI_CheckSWFDataBufferValidityFn>(
                                            ::dlsym(host.library.get(), "FI_CheckSWFDataBufferValidity"))
                                      : nullptr;
    if (!checkValidity || !data.data() || !host.playerMemory || !name) return false;
    // The player takes the length as a signed 32-bit number.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;

    if (!hasMovieSignature(data)) return false;
    if (checkValidity(data.data(), static_cast<std::uint32_t>(data.size()), host.playerMemory.get(),
                      static_cast<std::uint16_t>(host.playerMemorySize & 0xFFFFu)) == 0) {
        HostTrace("%s: %s", "SWF File", "Invalid SWF data");
        return false;
    }

    host.movieUrl = movieUrlOf(name);

    if (!hasOperationsTable(host)) return false;
    auto load = playerOperation<PlayerLoadMovieFn>(host, OP_PLAYER_LOAD_MOVIE);
    if (!load || load(host.player, host.movieUrl.c_str(), data.data(), static_cast<std::int32_t>(data.size()), 1,
                      1) == 0) {
        HostTrace("Invalid SWF Data");
        return false;
    }

    if (auto count = playerOperation<PlayerFrameCountFn>(host, OP_PLAYER_FRAME_COUNT)) {
        host.frameCount = count(host.player);
    }
    if (auto query = playerOperation<PlayerQueryValuesFn>(host, OP_PLAYER_QUERY_VALUES)) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        query(host.player, &first, &second);  // asked for, not used
    }
    if (auto setMode = playerOperation<PlayerSetModeFn>(host, OP_PLAYER_SET_MODE)) setMode(host.player, PLAYER_MODE);
    rewindHost(host);
    return true;
}

std::uint32_t stepHost(HostInstance& host) {
    if (const std::size_t pending = PendingPersistRequests(host.persistent); pending > 0) {
        HostTrace("persis %d", static_cast<int>(pending));
        ProcessPersistRequests(host);
    }
    host.errorCode = 0;

    auto playing = playerOperation<PlayerIsPlayingFn>(host, OP_PLAYER_IS_PLAYING);
    if (!playing || playing(host.player) == 0) {
        // A movie that ended or stopped starts again.
        if (auto play = playerOperation<PlayerPlayFn>(host, OP_PLAYER_PLAY)) play(host.player);
    }
    std::uint32_t status = 0;
    if (auto advance = playerOperation<PlayerAdvanceFn>(host, OP_PLAYER_ADVANCE)) status = advance(host.player, 0);

    processRequests(host.urls);
    return status;
}

void rewindHost(HostInstance& host) {
    if (auto rewind = playerOperation<PlayerRewindFn>(host, OP_PLAYER_REWIND)) rewind(host.player);
    if (auto play = playerOperation<PlayerPlayFn>(host, OP_PLAYER_PLAY)) play(host.player);
}

bool copyPixels(const HostInstance& host, std::span<std::uint32_t> destination) {
    if (!host.pixels) return false;
    const std::size_t frame = static_cast<std::size_t>(host.width) * static_cast<std::size_t>(host.height);
    // A short destination gets the top of the picture: for a 4 × 4 frame and room for 10 pixels,
    // two full rows and half the third. In a longer one the words past the frame are left
    // untouched.
    const std::size_t count = std::min(destination.size(), frame);
    std::copy_n(host.pixels, count, destination.data());
    return true;
}

std::int32_t frameCount(const HostInstance& host) { return host.frameCount; }

std::int32_t frameInterval(const HostInstance& host) {
    // -1 marks that the player has made no request, and the default is filled in only here, so the
    // stored field still shows the difference.
    return host.frameInterval == -1 ? DEFAULT_FRAME_INTERVAL_MS : host.frameInterval;
}

std::int16_t errorCode(const HostInstance& host) { return host.errorCode; }

bool isPlaying(HostInstance& host) {
    auto playing = playerOperation<PlayerIsPlayingFn>(host, OP_PLAYER_IS_PLAYING);
    return playing && playing(host.player) != 0;
}

std::int32_t currentFrame(HostInstance& host) {
    auto current = playerOperation<PlayerCurrentFrameFn>(host, OP_PLAYER_CURRENT_FRAME);
    return current ? current(host.player) : -1;
}

void destroyHost(HostInstance* host) {
    if (!host) return;
    // The player goes first: it may still hold the frame buffer, fonts and its memory.
    if (auto destroy = playerOperation<PlayerDestroyFn>(*host, OP_PLAYER_DESTROY)) destroy(host->player);
    host->player = nullptr;
    host->movieUrl.clear();
    host->movieUrl.shrink_to_fit();
    host->text.teardown();  // previous font back, default font and context deleted
    host->pixels = nullptr;
    host->frameBuffer.reset();
    releaseUrlRequests(host->urls);
    ReleasePersistentData(host->persistent);  // store, then the queue with its unanswered requests
    host->playerMemory.reset();
    host->library.reset();
    delete host;
}

}  // namespace zarp::animhost
