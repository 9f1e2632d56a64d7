// The test build's control of the player: process-wide knobs, logs and queued host calls behind
// the exported PTC_ functions. Only the test library holds it; single-threaded by contract.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "player/player_state.h"
#include "player/player_test_control.h"

namespace player {
namespace {

// A request's stream as the test control serves it: two buffers handed out in turn, and what arrived.
struct StreamRecord {
    // Each buffer's memory lives in its own vector, sized once in testStreamOpen and not resized
    // afterwards, because `buffers[i].data` points straight into it.
    std::array<std::unique_ptr<std::vector<std::uint8_t>>, 2> storage;
    // The host holds pointers to these two elements between calls, and testStreamNextBuffer
    // recognises its own buffers by those addresses. A record therefore has to stay where it is;
    // std::map leaves its nodes in place when other requests are added.
    std::array<StreamBuffer, 2> buffers{};
    int nextBuffer = 0;
    // Bytes in order of arrival, from filled buffers and from whole deliveries alike. They stay
    // readable after the stream closes, until the id is opened again or the state is reset.
    std::vector<std::uint8_t> received;
};

struct QueuedHostCall {
    int operation = 0;
    int table = 0;
    int slot = 0;
    // Always full size and zero-filled: dispatch reads the argument positions a callback's type
    // needs, not the number the test passed, so arguments left out arrive as 0 or null.
    std::array<std::intptr_t, PTC_MAX_ARGS> args{};
};

// The initial values describe a player that misbehaves in no way. PTC_Reset assigns a fresh
// object, so a new knob needs only an initializer here to be reset with the others.
struct ControlState {
    bool createFails = false;
    bool frameBufferRefused = false;
    // Indexed by PlayerOperation and applied while a player is being created; changing it later
    // leaves existing players' tables as they are.
    std::array<bool, PLAYER_OPERATION_SLOTS> operationMissing{};
    bool operationsTableMissing = false;
    std::array<bool, PLAYER_STREAM_SLOTS> streamMissing{};
    bool streamTableMissing = false;
    // Size of each of the two buffers testStreamOpen hands out. A negative value makes the open
    // fail with streamOpenCode instead.
    std::int32_t streamOpenCapacity = 4096;
    std::int16_t streamOpenCode = 0;
    bool nextBufferNull = false;
    int reservations = 0;        // asked of any player's budget since the reset
    int refusedReservation = 0;  // the number of the one to refuse, 0 for none

    std::vector<QueuedHostCall> queued;
    std::vector<std::intptr_t> hostCallResults;
    std::vector<int> operations;
    std::vector<std::string> events;
    std::map<std::uint16_t, StreamRecord> streams;

    // The target of PTC_CallHostNow and PTC_StopMovie. It becomes null when that player is
    // destroyed, even if older players are still alive.
    Player* newest = nullptr;
    std::set<Player*> live;  // created and not yet destroyed
};

// Built on first use. A reset assigns over this same object, so references to it stay valid, but
// references to elements of its containers do not.
ControlState& control() {
    static ControlState state;
    return state;
}

void logEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logEvent(const char* format, ...) {
    // Longer text is cut to 511 characters plus the terminator, so a very long URL appears
    // shortened in the log.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    control().events.emplace_back(text);
}

std::intptr_t callHost(Player& player, int table, int slot, const std::intptr_t* args);

void runQueuedCalls(Player& player, int operation) {
    auto& queued = control().queued;
    // Take the matching calls out first: a host callback may queue or run further calls.
    std::vector<QueuedHostCall> due;
    // Splits the queue in one pass: matching calls move to `due` in queue order and the others
    // keep their places. Each queued call is thus made once.
    for (auto it = queued.begin(); it != queued.end();) {
        if (it->operation == operation) {
            due.push_back(*it);
            it = queued.erase(it);
        } else {
            ++it;
        }
    }
    // `due` is already fixed here, so a call that a callback queues for this same operation waits
    // until the operation is entered again.
    for (const auto& call : due) callHost(player, call.table, call.slot, call.args.data());
}

// The operation is logged before its queued calls run, so operations that a host callback starts
// in turn appear after it in the log. With a null player there are no host tables to call through,
// and the queued calls stay queued.
void enterOperation(Player* player, int operation) {
    control().operations.push_back(operation);
    if (player) runQueuedCalls(*player, operation);
}

// Unpacks one argument from its pointer-sized carrier. Pointers need reinterpret_cast; integers
// are narrowed with static_cast, so 65537 read as std::uint16_t becomes 1.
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
    const auto& copied = player.host.tables[static_cast<std::size_t>(table)];
    // Checks the slot against the length of the host's copied table, so an empty copy has no valid
    // slot. Past this line the slot holds a function, and the cases below only have to choose its
    // type.
    if (slot < 0 || static_cast<std::size_t>(slot) >= copied.size() || !copied[slot]) return std::nullopt;
    const AnyFunction* t = copied.data();
    switch (table) {
    case SYS_TABLE_MEMORY:
        switch (slot) {
        // Callbacks without a result answer 0, which keeps "called" distinct from the nullopt of
        // "not called".
        case MEM_FREE: tableSlot<BI_FreeFn>(t, slot)(instance, arg<void*>(a, 0)); return 0;
        case MEM_GET_MAX_AVAILABLE: return tableSlot<SI_GetMaxAvailablePlayerMemoryFn>(t, slot)(instance);
        case MEM_MALLOC:
            // The block's address travels as an integer; a test can read it with
            // PTC_HostCallResult and pass it back as the argument of a MEM_FREE call.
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
    // Reached for a table or slot number with no case above, even when the slot holds a function:
    // without its exact type it cannot be called.
    return std::nullopt;
}

std::intptr_t callHost(Player& player, int table, int slot, const std::intptr_t* args) {
    // The flag is a bit added to the table number. It makes the callback receive a null instance,
    // while the function itself is still looked up in this player's copied tables.
    PlayerInstance* instance = (table & PTC_WITHOUT_INSTANCE) ? nullptr : &player;
    const int number = table & ~PTC_WITHOUT_INSTANCE;
    const auto called = dispatch(player, instance, number, slot, args);
    if (!called) logEvent("host call %d.%d: null slot", number, slot);
    // A call that was not made is recorded as -1. A callback may return -1 itself, so the logged
    // event is what tells the two apart.
    const std::intptr_t result = called.value_or(-1);
    // Recorded after the callback returns, so when a callback leads to further host calls, their
    // results come before its own.
    control().hostCallResults.push_back(result);
    return result;
}


// ---- streams: every call is logged and the bytes that arrive are kept per request id; the
// requests the player made itself go on to the player's own stream table ----

bool playersOwn(PlayerInstance* instance, std::uint16_t requestId) {
    // The host knows only the PlayerInstance base, so the cast recovers the Player around it. A
    // request is the player's own when it is listed among its movie requests or claimed by its
    // data object, if it has one.
    const auto* self = static_cast<Player*>(instance);
    return self->movieRequests.count(requestId) != 0 || (self->data && self->data->ownsStream(requestId));
}

// Hands out buffers 0, 1, 0, 1 and so on, so the one just returned by the host is not the next it
// gets when it keeps to the turns. The fill count starts at 0, so a host that never writes it
// reports no bytes.
StreamBuffer* handOut(StreamRecord& record) {
    StreamBuffer& buffer = record.buffers[static_cast<std::size_t>(record.nextBuffer)];
    record.nextBuffer ^= 1;
    buffer.filled = 0;
    // Stale bytes are marked so that a wrong fill count shows up in the received data.
    std::memset(buffer.data, 0xCD, buffer.capacity);
    return &buffer;
}

StreamBuffer* testStreamOpen(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, std::int16_t* code) {
    // The whole header is checked before index 2 is read; a block with another count or a null
    // array is logged as "(none)=(null)".
    const bool headerOk = header && header->count == 6 && header->names && header->values;
    logEvent("StreamOpen id=%u %s=%s", requestId, headerOk && header->names[2] ? header->names[2] : "(none)",
             headerOk && header->values[2] ? header->values[2] : "(null)");
    // Comes before the knobs, so a configured failure or capacity affects only the requests that
    // tests make, not the loading of the player's own data.
    if (playersOwn(instance, requestId)) return streamOpen(instance, requestId, header, code);
    auto& state = control();
    if (state.streamOpenCapacity < 0) {
        if (code) *code = state.streamOpenCode;
        return nullptr;
    }
    StreamRecord& record = state.streams[requestId];
    // Opening an id again starts afresh: the bytes received so far are dropped and the old
    // buffers' memory is freed.
    record = StreamRecord{};
    for (std::size_t i = 0; i < 2; ++i) {
        record.storage[i] = std::make_unique<std::vector<std::uint8_t>>(static_cast<std::size_t>(state.streamOpenCapacity));
        record.buffers[i].data = record.storage[i]->data();
        record.buffers[i].capacity = static_cast<std::uint32_t>(state.streamOpenCapacity);
    }
    return handOut(record);
}

void testStreamLocation(PlayerInstance* instance, std::uint16_t requestId, const char* location) {
    logEvent("StreamLocation id=%u %s", requestId, location ? location : "(null)");
    if (playersOwn(instance, requestId)) streamLocation(instance, requestId, location);
}

StreamBuffer* testStreamNextBuffer(PlayerInstance* instance, std::uint16_t requestId, StreamBuffer* filled) {
    if (playersOwn(instance, requestId)) {
        // The fill count is logged before the buffer goes back to the player. The bytes of these
        // streams are passed on without being added to `received`.
        logEvent("StreamNextBuffer id=%u filled=%u", requestId, filled ? filled->filled : 0u);
        return streamNextBuffer(instance, requestId, filled);
    }
    auto& state = control();
    const auto found = state.streams.find(requestId);
    // The buffer must be one of the two belonging to this very request. An unknown id, a null
    // pointer or another request's buffer is logged as foreign and nothing is read from it.
    const bool ours = found != state.streams.end() && filled &&
                      (filled == &found->second.buffers[0] || filled == &found->second.buffers[1]);
    if (!ours) {
        logEvent("StreamNextBuffer id=%u foreign buffer", requestId);
        return nullptr;
    }
    logEvent("StreamNextBuffer id=%u filled=%u", requestId, filled->filled);
    // Checked before the bytes are copied, so the copy does not run past the buffer. With a
    // capacity of 4096, a fill count of 5000 keeps nothing and ends the handing out with null.
    if (filled->filled > filled->capacity) {
        logEvent("StreamNextBuffer id=%u overfilled", requestId);
        return nullptr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(filled->data);
    found->second.received.insert(found->second.received.end(), bytes, bytes + filled->filled);
    // The knob is applied after the bytes are stored, so the buffer that came in still counts
    // although no next one is given.
    if (state.nextBufferNull) return nullptr;
    return handOut(found->second);
}

void testStreamClose(PlayerInstance* instance, std::uint16_t requestId, std::int32_t ok) {
    logEvent("StreamClose id=%u ok=%d", requestId, ok);
    if (playersOwn(instance, requestId)) streamClose(instance, requestId, ok);
}

void testStreamDeliverMovie(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, void* buffer,
                            std::int32_t size) {
    logEvent("StreamDeliverMovie id=%u size=%d Content-Length=%s", requestId, size,
             header && header->values && header->values[2] ? header->values[2] : "(null)");
    if (buffer && size > 0) {
        // Creates the record when the id was never opened, since a movie may be delivered whole
        // without a stream. Bytes are appended to what is already there, and the player's own
        // requests are kept too.
        auto& received = control().streams[requestId].received;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        received.insert(received.end(), bytes, bytes + size);
    }
    if (playersOwn(instance, requestId)) streamDeliverMovie(instance, requestId, header, buffer, size);
}

// Erases the function's type for storage in a table. Calling it is valid only after casting back
// to the exact type, as tableSlot does.
template <typename Fn>
AnyFunction slotOf(Fn function) {
    return reinterpret_cast<AnyFunction>(function);
}

// Holds no data of its own: each hook reads or changes the state behind control(), so one shared
// instance serves all players and knob changes take effect without telling it.
class ControlHooks final : public TestHooks {
public:
    bool refuseCreate() override { return control().createFails; }
    bool refuseFrameBuffer() override { return control().frameBufferRefused; }
    bool refuseReservation() override {
        auto& state = control();
        // Every request is counted, refused or not, and only the one whose number matches is
        // refused. If 13 is set, the 12th passes, the 13th fails and the 14th passes again. As the
        // count is at least 1 here, 0 refuses none.
        return ++state.reservations == state.refusedReservation;
    }
    void entered(Player* player, int operation) override { enterOperation(player, operation); }
    void event(const std::string& text) override { control().events.push_back(text); }
    void created(Player& self) override {
        auto& state = control();
        for (int slot = 0; slot < PLAYER_OPERATION_SLOTS; ++slot) {
            if (state.operationMissing[static_cast<std::size_t>(slot)]) self.operations[static_cast<std::size_t>(slot)] = nullptr;
        }
        self.streams[STREAM_OPEN] = slotOf(&testStreamOpen);
        self.streams[STREAM_LOCATION] = slotOf(&testStreamLocation);
        self.streams[STREAM_NEXT_BUFFER] = slotOf(&testStreamNextBuffer);
        self.streams[STREAM_CLOSE] = slotOf(&testStreamClose);
        self.streams[STREAM_DELIVER_MOVIE] = slotOf(&testStreamDeliverMovie);
        // Has to follow the assignments above, which would otherwise fill the emptied slots again.
        for (int slot = 0; slot < PLAYER_STREAM_SLOTS; ++slot) {
            if (state.streamMissing[static_cast<std::size_t>(slot)]) self.streams[static_cast<std::size_t>(slot)] = nullptr;
        }
        // Only the descriptor's pointer is cleared, so the host sees no table at all, which is a
        // different case from a table with null slots.
        if (state.operationsTableMissing) self.ownDescriptor.operations = nullptr;
        if (state.streamTableMissing) self.ownDescriptor.streams = nullptr;
        // Registered before the queued calls run, so a callback that uses PTC_CallHostNow during
        // creation already reaches this player.
        state.newest = &self;
        state.live.insert(&self);
        // Host calls queued for creation run now that the tables are copied.
        runQueuedCalls(self, PTC_CALL_CREATE_PLAYER);
    }
    void destroyed(Player& self) override {
        if (control().newest == &self) control().newest = nullptr;
        control().live.erase(&self);
    }
};

}  // namespace

TestHooks* testHooks() {
    static ControlHooks hooks;
    return &hooks;
}

}  // namespace player

using player::control;
using player::callHost;

extern "C" {

void PTC_Reset(void) {
    player::Player* newest = control().newest;
    // The players outlive a reset, so their records are taken out before the state is replaced.
    // Everything else returns to its initial value, including the reservation count; tables
    // already altered in living players stay altered.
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
    // Slot numbers outside the table are ignored.
    if (slot >= 0 && slot < PLAYER_OPERATION_SLOTS) control().operationMissing[slot] = missing != 0;
}
void PTC_SetOperationsTableMissing(int missing) { control().operationsTableMissing = missing != 0; }
void PTC_SetStreamMissing(int slot, int missing) {
    if (slot >= 0 && slot < PLAYER_STREAM_SLOTS) control().streamMissing[slot] = missing != 0;
}
void PTC_SetStreamTableMissing(int missing) { control().streamTableMissing = missing != 0; }
// The code reaches the host only when the capacity is negative; otherwise it is stored but not
// reported.
void PTC_SetStreamOpenResult(int32_t capacity, int16_t code) {
    control().streamOpenCapacity = capacity;
    control().streamOpenCode = code;
}
void PTC_SetNextBufferNull(int giveNull) { control().nextBufferNull = giveNull != 0; }
void PTC_RefuseReservation(int nth) {
    // Counts from now: after 10 reservations, nth = 3 stores 13, so the third one from here is
    // refused. Zero or less switches the refusal off.
    control().refusedReservation = nth > 0 ? control().reservations + nth : 0;
}
int PTC_ReservationCount(void) { return control().reservations; }
void PTC_StopMovie(void) {
    // Does nothing when there is no newest player or it has no runtime yet.
    if (control().newest && control().newest->runtime) control().newest->runtime->pause();
}

// Answers 1 when the call was queued, and 0 for a bad argument count, missing arguments or a queue
// already holding 256 calls. Table and slot are not checked here; a wrong one shows up as an event
// when the call is due.
int PTC_QueueHostCall(int operation, int table, int slot, const intptr_t* args, int argCount) {
    if (argCount < 0 || argCount > PTC_MAX_ARGS || (argCount > 0 && !args)) return 0;
    if (control().queued.size() >= 256) return 0;
    player::QueuedHostCall call;
    call.operation = operation;
    call.table = table;
    call.slot = slot;
    // Only the values are copied. Whatever a pointer argument refers to must still exist when the
    // operation runs the call.
    for (int i = 0; i < argCount; ++i) call.args[static_cast<std::size_t>(i)] = args[i];
    control().queued.push_back(call);
    return 1;
}

intptr_t PTC_CallHostNow(int table, int slot, const intptr_t* args, int argCount) {
    // Returns 0 without calling or recording anything when there is no player or the arguments do
    // not fit; a null slot gives -1 and is recorded.
    if (!control().newest || argCount < 0 || argCount > PTC_MAX_ARGS || (argCount > 0 && !args)) return 0;
    std::array<std::intptr_t, PTC_MAX_ARGS> copied{};
    for (int i = 0; i < argCount; ++i) copied[static_cast<std::size_t>(i)] = args[i];
    return callHost(*control().newest, table, slot, copied.data());
}

int PTC_HostCallCount(void) { return static_cast<int>(control().hostCallResults.size()); }
intptr_t PTC_HostCallResult(int index) {
    const auto& results = control().hostCallResults;
    // An index out of range gives 0, which can also be a real result, so compare with
    // PTC_HostCallCount first.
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
    // The text belongs to the log. A later event can move it and a reset destroys it, so copy it
    // before going on. An index out of range gives null.
    return index >= 0 && static_cast<std::size_t>(index) < events.size() ? events[index].c_str() : nullptr;
}

// Copies at most `capacity` bytes but returns the full count, so a null `out` asks for the size.
// With 10000 bytes received and room for 4096, it copies 4096 and returns 10000. An unknown id
// gives 0.
size_t PTC_StreamBytes(uint16_t requestId, uint8_t* out, size_t capacity) {
    const auto found = control().streams.find(requestId);
    if (found == control().streams.end()) return 0;
    const auto& bytes = found->second.received;
    if (out) std::memcpy(out, bytes.data(), std::min(capacity, bytes.size()));
    return bytes.size();
}

}  // extern "C"
