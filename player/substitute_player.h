// Internal state of the substitute player library, shared by its operations and its test control.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "animhost/player_interface.h"
#include "player/movie_parser.h"
#include "player/player_test_control.h"

namespace player {

// One player. The host sees only the PlayerInstance base and, through it, the descriptor.
struct Player : PlayerInstance {
    PlayerDescriptor ownDescriptor{};
    std::array<AnyFunction, PLAYER_OPERATION_SLOTS> operations{};
    std::array<AnyFunction, PLAYER_STREAM_SLOTS> streams{};
    std::array<AnyFunction, PLAYER_REPLY_SLOTS> replies{};
    // The host's callback tables, copied during FI_CreatePlayer (the record lives only for that call).
    std::array<std::vector<AnyFunction>, SYSTEM_TABLE_COUNT> hostTables;

    void* memory = nullptr;
    std::uint32_t memorySize = 0;
    std::uint16_t codePageClass = 0;
    std::int32_t mode = 0;

    std::uint32_t* frame = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t rowStride = 0;

    std::optional<MovieInfo> movie;
    std::uint32_t nextFrame = 0;
    bool playing = false;
};

// A request's stream as the player sees it: two buffers handed out in turn, and what arrived.
struct StreamRecord {
    std::array<std::unique_ptr<std::vector<std::uint8_t>>, 2> storage;
    std::array<StreamBuffer, 2> buffers{};
    int nextBuffer = 0;
    std::vector<std::uint8_t> received;
};

struct QueuedHostCall {
    int operation = 0;
    int table = 0;
    int slot = 0;
    std::array<std::intptr_t, PTC_MAX_ARGS> args{};
};

// Process-wide test-control state (knobs, logs, queued calls). Single-threaded by contract.
struct ControlState {
    bool createFails = false;
    bool frameBufferRefused = false;
    std::array<bool, PLAYER_OPERATION_SLOTS> operationMissing{};
    bool operationsTableMissing = false;
    std::array<bool, PLAYER_STREAM_SLOTS> streamMissing{};
    bool streamTableMissing = false;
    std::int32_t streamOpenCapacity = 4096;
    std::int16_t streamOpenCode = 0;
    bool nextBufferNull = false;

    std::vector<QueuedHostCall> queued;
    std::vector<std::intptr_t> hostCallResults;
    std::vector<int> operations;
    std::vector<std::string> events;
    std::map<std::uint16_t, StreamRecord> streams;

    Player* newest = nullptr;
    std::set<Player*> live;  // created and not yet destroyed
};

ControlState& control();

// Makes the host calls queued for the operation, in queue order.
void runQueuedCalls(Player& player, int operation);
// Logs the operation and makes the host calls queued for it.
void enterOperation(Player* player, int operation);
void logEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Calls a host callback through the player's copy of the tables; records and returns its result.
std::intptr_t callHost(Player& player, int table, int slot, const std::intptr_t* args);

}  // namespace player
