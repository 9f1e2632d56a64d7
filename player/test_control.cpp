// The process-wide test control of the substitute player and the exported PTC_ functions.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include "player/substitute_player.h"

namespace player {

ControlState& control() {
    static ControlState state;
    return state;
}

void logEvent(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    control().events.emplace_back(text);
}

void runQueuedCalls(Player& player, int operation) {
    auto& queued = control().queued;
    // Take the matching calls out first: a host callback may queue or run further calls.
    std::vector<QueuedHostCall> due;
    for (auto it = queued.begin(); it != queued.end();) {
        if (it->operation == operation) {
            due.push_back(*it);
            it = queued.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& call : due) callHost(player, call.table, call.slot, call.args.data());
}

void enterOperation(Player* player, int operation) {
    control().operations.push_back(operation);
    if (player) runQueuedCalls(*player, operation);
}

namespace {

template <typename T>
T arg(const std::intptr_t* args, int index) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(args[index]);
    } else {
        return static_cast<T>(args[index]);
    }
}

// Calls the callback in a table slot with its exact type; nullopt when the table or slot is null.
std::optional<std::intptr_t> dispatch(Player& player, PlayerInstance* instance, int table, int slot, const std::intptr_t* a) {
    if (table < 0 || table >= SYSTEM_TABLE_COUNT) return std::nullopt;
    const auto& copied = player.hostTables[static_cast<std::size_t>(table)];
    if (slot < 0 || static_cast<std::size_t>(slot) >= copied.size() || !copied[slot]) return std::nullopt;
    const AnyFunction* t = copied.data();
    switch (table) {
    case SYS_TABLE_MEMORY:
        switch (slot) {
        case MEM_FREE: tableSlot<BI_FreeFn>(t, slot)(instance, arg<void*>(a, 0)); return 0;
        case MEM_GET_MAX_AVAILABLE: return tableSlot<SI_GetMaxAvailablePlayerMemoryFn>(t, slot)(instance);
        case MEM_MALLOC:
            return reinterpret_cast<std::intptr_t>(tableSlot<BI_MallocFn>(t, slot)(instance, arg<std::uint16_t>(a, 0)));
        case MEM_SET_SLOW_FRAME_INTERVAL: tableSlot<SI_SetSlowFrameIntervalFn>(t, slot)(instance); return 0;
        }
        break;
    case SYS_TABLE_FRAME_BUFFER:
        switch (slot) {
        case FB_GET_LOCKED:
            return reinterpret_cast<std::intptr_t>(tableSlot<SI_GetLockedFrameBuffFn>(t, slot)(instance));
        case FB_UNLOCK: tableSlot<SI_UnlockFrameBuffFn>(t, slot)(instance); return 0;
        }
        break;
    case SYS_TABLE_PERSISTENT_DATA:
        switch (slot) {
        case PD_SET:
            return tableSlot<SI_SetPersistentDataFn>(t, slot)(instance, arg<const char*>(a, 0), arg<const char*>(a, 1),
                                                              arg<const void*>(a, 2), arg<std::uint32_t>(a, 3),
                                                              arg<std::int32_t>(a, 4));
        case PD_GET_SIZE:
            return tableSlot<SI_GetPersistentDataSizeFn>(t, slot)(instance, arg<const char*>(a, 0),
                                                                  arg<const char*>(a, 1), arg<std::int32_t>(a, 2));
        case PD_READ:
            return tableSlot<SI_ReadPersistentDataFn>(t, slot)(instance, arg<const char*>(a, 0), arg<const char*>(a, 1),
                                                               arg<void*>(a, 2), arg<std::uint32_t>(a, 3),
                                                               arg<std::int32_t>(a, 4));
        case PD_GET_MAX_STORAGE:
            return tableSlot<SI_GetMaxPersistentStorageFn>(t, slot)(instance, arg<void*>(a, 0),
                                                                    arg<std::int32_t*>(a, 1));
        case PD_CANCEL: tableSlot<SI_CancelSharedObjectRequestFn>(t, slot)(instance, arg<std::int32_t>(a, 0)); return 0;
        }
        break;
    case SYS_TABLE_URL:
        if (slot == URL_REQUEST) {
            return tableSlot<SI_RequestUrlFn>(t, slot)(instance, arg<const UrlRequestDescriptor*>(a, 0),
                                                       arg<std::uint16_t>(a, 1));
        }
        break;
    case SYS_TABLE_TEXT:
        switch (slot) {
        case TEXT_BEGIN_DRAW: tableSlot<SI_BeginTextDrawFn>(t, slot)(instance, arg<void*>(a, 0)); return 0;
        case TEXT_CREATE_FONT:
            return tableSlot<SI_CreateFontFn>(t, slot)(instance, arg<const FontRequest*>(a, 0), arg<void**>(a, 1));
        case TEXT_DRAW:
            return tableSlot<SI_DrawTextFn>(t, slot)(instance, arg<std::uint16_t>(a, 0), arg<const PlayerText*>(a, 1),
                                                     arg<const TextStyle*>(a, 2));
        case TEXT_DELETE_FONT: return tableSlot<SI_DeleteFontFn>(t, slot)(instance, arg<void*>(a, 0));
        case TEXT_END_DRAW: tableSlot<SI_EndTextDrawFn>(t, slot)(instance, arg<void*>(a, 0)); return 0;
        case TEXT_GET_BITMAP_INFO: return tableSlot<SI_GetBitmapInfoFn>(t, slot)(instance, arg<void*>(a, 0));
        case TEXT_GET_CHARACTER_INFO: return tableSlot<SI_GetCharacterInfoFn>(t, slot)(instance, arg<void*>(a, 0));
        case TEXT_GET_FONT_METRICS:
            tableSlot<SI_GetFontMetricsFn>(t, slot)(instance, arg<void*>(a, 0), arg<std::int16_t*>(a, 1),
                                                    arg<std::int16_t*>(a, 2), arg<std::int16_t*>(a, 3));
            return 0;
        case TEXT_GET_WIDTH:
            return tableSlot<SI_GetTextWidthFn>(t, slot)(instance, arg<void*>(a, 0), arg<const PlayerText*>(a, 1),
                                                         arg<std::int32_t*>(a, 2));
        case TEXT_SELECT_FONT: return tableSlot<SI_SelectFontFn>(t, slot)(instance, arg<void*>(a, 0));
        }
        break;
    case SYS_TABLE_ERROR:
        if (slot == ERROR_REPORT) {
            tableSlot<SI_ReportErrorFn>(t, slot)(instance, arg<std::int16_t>(a, 0));
            return 0;
        }
        break;
    case SYS_TABLE_CODE_PAGE:
        switch (slot) {
        case CP_MULTI_BYTE_TO_UNICODE:
            return tableSlot<SI_MultiByteToUnicodeFn>(t, slot)(instance, arg<const char*>(a, 0),
                                                               arg<StringReceiver*>(a, 1));
        case CP_UNICODE_TO_MULTI_BYTE:
            return tableSlot<SI_UnicodeToMultiByteFn>(t, slot)(instance, arg<const char16_t*>(a, 0),
                                                               arg<StringReceiver*>(a, 1));
        }
        break;
    }
    return std::nullopt;
}

}  // namespace

std::intptr_t callHost(Player& player, int table, int slot, const std::intptr_t* args) {
    PlayerInstance* instance = (table & PTC_WITHOUT_INSTANCE) ? nullptr : &player;
    const int number = table & ~PTC_WITHOUT_INSTANCE;
    const auto called = dispatch(player, instance, number, slot, args);
    if (!called) logEvent("host call %d.%d: null slot", number, slot);
    const std::intptr_t result = called.value_or(-1);
    control().hostCallResults.push_back(result);
    return result;
}

}  // namespace player

using player::control;

extern "C" {

void PTC_Reset(void) {
    player::Player* newest = control().newest;
    auto live = std::move(control().live);
    control() = player::ControlState{};
    control().newest = newest;  // live players stay reachable
    control().live = std::move(live);
}

int PTC_LivePlayerCount(void) { return static_cast<int>(control().live.size()); }

void PTC_ReleaseLivePlayers(void) {
    for (player::Player* live : control().live) delete live;
    control().live.clear();
    control().newest = nullptr;
}

void PTC_SetCreateFails(int fails) { control().createFails = fails != 0; }
void PTC_SetFrameBufferRefused(int refused) { control().frameBufferRefused = refused != 0; }
void PTC_SetOperationMissing(int slot, int missing) {
    if (slot >= 0 && slot < PLAYER_OPERATION_SLOTS) control().operationMissing[slot] = missing != 0;
}
void PTC_SetOperationsTableMissing(int missing) { control().operationsTableMissing = missing != 0; }
void PTC_SetStreamMissing(int slot, int missing) {
    if (slot >= 0 && slot < PLAYER_STREAM_SLOTS) control().streamMissing[slot] = missing != 0;
}
void PTC_SetStreamTableMissing(int missing) { control().streamTableMissing = missing != 0; }
void PTC_SetStreamOpenResult(int32_t capacity, int16_t code) {
    control().streamOpenCapacity = capacity;
    control().streamOpenCode = code;
}
void PTC_SetNextBufferNull(int giveNull) { control().nextBufferNull = giveNull != 0; }
void PTC_StopMovie(void) {
    if (control().newest) control().newest->playing = false;
}

int PTC_QueueHostCall(int operation, int table, int slot, const intptr_t* args, int argCount) {
    if (argCount < 0 || argCount > PTC_MAX_ARGS || (argCount > 0 && !args)) return 0;
    if (control().queued.size() >= 256) return 0;
    player::QueuedHostCall call;
    call.operation = operation;
    call.table = table;
    call.slot = slot;
    for (int i = 0; i < argCount; ++i) call.args[static_cast<std::size_t>(i)] = args[i];
    control().queued.push_back(call);
    return 1;
}

intptr_t PTC_CallHostNow(int table, int slot, const intptr_t* args, int argCount) {
    if (!control().newest || argCount < 0 || argCount > PTC_MAX_ARGS || (argCount > 0 && !args)) return 0;
    std::array<std::intptr_t, PTC_MAX_ARGS> copied{};
    for (int i = 0; i < argCount; ++i) copied[static_cast<std::size_t>(i)] = args[i];
    return player::callHost(*control().newest, table, slot, copied.data());
}

int PTC_HostCallCount(void) { return static_cast<int>(control().hostCallResults.size()); }
intptr_t PTC_HostCallResult(int index) {
    const auto& results = control().hostCallResults;
    return index >= 0 && static_cast<std::size_t>(index) < results.size() ? results[index] : 0;
}

int PTC_OperationCount(void) { return static_cast<int>(control().operations.size()); }
int PTC_Operation(int index) {
    const auto& ops = control().operations;
    return index >= 0 && static_cast<std::size_t>(index) < ops.size() ? ops[index] : -1;
}
int PTC_EventCount(void) { return static_cast<int>(control().events.size()); }
const char* PTC_Event(int index) {
    const auto& events = control().events;
    return index >= 0 && static_cast<std::size_t>(index) < events.size() ? events[index].c_str() : nullptr;
}

size_t PTC_StreamBytes(uint16_t requestId, uint8_t* out, size_t capacity) {
    const auto found = control().streams.find(requestId);
    if (found == control().streams.end()) return 0;
    const auto& bytes = found->second.received;
    if (out) std::memcpy(out, bytes.data(), std::min(capacity, bytes.size()));
    return bytes.size();
}

}  // extern "C"
