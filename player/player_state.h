// One player instance: the record handed to the host, its own tables, the copied host callbacks,
// the frame buffer, the memory budget and the playing movie. Everything a player holds lives here,
// per instance; two players share nothing and may run on two threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/display/edit_text.h"
#include "player/display/movie_runtime.h"
#include "player/host_data_transport.h"
#include "player/host_services.h"
#include "player/memory_budget.h"
#include "player/raster/raster.h"
#include "player/test_hooks.h"
#include "player/trace_log.h"
#include "player_interface/player_interface.h"

namespace player {

// A URL the movie asked for whose answer becomes the new movie, or a movie its scripts load into
// a clip or a level above 0.
struct MovieRequest {
    std::string url;                  // where the new movie comes from
    bool forScripts = false;          // the bytes go to the scripts, not in place of the movie
    std::size_t announced = 0;        // the length the host announced, if any
    std::vector<std::uint8_t> bytes;  // what arrived through the buffers
    BudgetTicket ticket;              // charged for `bytes` and the two buffers
    std::array<std::vector<std::uint8_t>, 2> storage;
    std::array<StreamBuffer, 2> buffers{};
    int nextBuffer = 0;
    // A later movie request replaced this one; its buffers stay until the host closes the stream,
    // since the host may still be filling one of them.
    bool superseded = false;
};

struct Player : PlayerInstance {
    PlayerDescriptor ownDescriptor{};
    std::array<AnyFunction, PLAYER_OPERATION_SLOTS> operations{};
    std::array<AnyFunction, PLAYER_STREAM_SLOTS> streams{};
    std::array<AnyFunction, PLAYER_REPLY_SLOTS> replies{};
    HostServices host;
    TestHooks* hooks = nullptr;  // only in the test build of the library

    void* memory = nullptr;
    std::uint32_t memorySize = 0;
    std::uint16_t codePageClass = 0;
    std::int32_t mode = 0;

    std::uint32_t* frame = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t rowStride = 0;
    std::unique_ptr<raster::Canvas> canvas;

    MemoryBudget budget;
    // Before the runtime, whose scripts use it: the runtime goes first.
    std::unique_ptr<HostDataTransport> data;
    std::unique_ptr<MovieRuntime> runtime;
    std::string movieUrl;  // of the playing movie, as the host or the load that brought it named it
    DeviceFontCache fonts;
    std::map<std::uint16_t, MovieRequest> movieRequests;  // by request id
    std::uint16_t nextRequestId = 0x8000;  // ids of the player's own requests
    TraceLog trace;                        // the movie's trace() lines
};

// Builds a new player, or null when the arguments or the host's record are unusable.
Player* createPlayer(void* memory, std::uint32_t memorySize, void* hostData, const SystemInterface& systemInterface,
                     TestHooks* hooks);

// Replaces the playing movie with these bytes, which came from `url`; false (and no movie) when they
// cannot be loaded.
bool replaceMovie(Player& self, std::span<const std::uint8_t> bytes, std::string url);

// A URL request id no request of the player holds now.
std::uint16_t takeRequestId(Player& self);

// The stream table as the player serves it (the test build wraps these).
StreamBuffer* streamOpen(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, std::int16_t* code);
void streamLocation(PlayerInstance* instance, std::uint16_t requestId, const char* location);
StreamBuffer* streamNextBuffer(PlayerInstance* instance, std::uint16_t requestId, StreamBuffer* filled);
void streamClose(PlayerInstance* instance, std::uint16_t requestId, std::int32_t ok);
void streamDeliverMovie(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, void* buffer,
                        std::int32_t size);

}  // namespace player
