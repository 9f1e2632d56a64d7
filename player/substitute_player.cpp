// The substitute movie player: the two exported entry points and the operation, stream and reply
// tables the host drives. It parses the movie's header and tags, fills the frame buffer with the
// background colour on every advance and loops over the movie's frames.
#include <cstring>
#include <new>

#include "player/substitute_player.h"

// C linkage keeps the names unmangled, and default visibility exports them even if the library is
// built with hidden symbols.
#define PLAYER_EXPORT extern "C" __attribute__((visibility("default")))

namespace player {
namespace {

// Host-visible slot count of every SystemInterface table; the rest carry no tables.
constexpr std::array<std::size_t, SYSTEM_TABLE_COUNT> HOST_TABLE_SLOTS = {
    0, 4, 1, 2, 5, 5, 1, TEXT_SLOTS, 1, 14, 30, 0, 0, 0, 0, 2,
};

// The cast is not checked at run time, so the pointer must be one that FI_CreatePlayer returned
// and playerDestroy has not yet deleted.
Player* playerOf(PlayerInstance* instance) { return static_cast<Player*>(instance); }

// ---- operations ----

void playerDestroy(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_DESTROY);
    // Both references in the shared control state go before the delete, so nothing there points to
    // freed memory. An older player does not become the newest in its place.
    if (control().newest == self) control().newest = nullptr;
    control().live.erase(self);
    delete self;
}

std::uint16_t playerLoadMovie(PlayerInstance* instance, const char* url, const std::uint8_t* data,
                              std::int32_t length, std::int32_t, std::int32_t) {
    Player* self = playerOf(instance);
    // As in the other operations, this comes ahead of the argument checks, so it also runs for
    // calls that are refused.
    enterOperation(self, OP_PLAYER_LOAD_MOVIE);
    logEvent("PlayerLoadMovie url=%s", url ? url : "(null)");
    // A negative length must stop here: converted to size_t, -1 would become a huge size.
    if (!data || length < 0) return 0;
    auto movie = parseMovie({data, static_cast<std::size_t>(length)});
    // A movie that cannot be parsed leaves the previous one loaded and its playback state as it
    // was.
    if (!movie) return 0;
    // Only the parsed values are kept: the host releases the data right after this call.
    self->movie = *movie;
    self->nextFrame = 0;
    self->playing = true;
    return 1;
}

std::uint16_t playerSetFrameBuffer(PlayerInstance* instance, void* pixels, std::uint16_t width,
                                   std::uint16_t height, std::uint16_t rowStride) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_SET_FRAME_BUFFER);
    logEvent("PlayerSetFrameBuffer %u x %u stride %u", width, height, rowStride);
    // The stride is in bytes. A width of 100 needs at least 400, and 402 is refused because rows
    // have to start on whole 32-bit pixels. A refusal keeps the earlier buffer.
    if (control().frameBufferRefused || !pixels || rowStride < width * 4u || rowStride % 4 != 0) return 0;
    // Only the pointer is kept, so the pixels must stay valid for as long as playerAdvance may
    // write to them.
    self->frame = static_cast<std::uint32_t*>(pixels);
    self->width = width;
    self->height = height;
    self->rowStride = rowStride;
    return 1;
}

void playerQueryValues(PlayerInstance* instance, std::int32_t* first, std::int32_t* second) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_QUERY_VALUES);
    // The movie's size in pixels; the host asks but does not use it.
    if (first) *first = self->movie ? self->movie->widthTwips / 20 : 0;
    if (second) *second = self->movie ? self->movie->heightTwips / 20 : 0;
}

void renderBackground(const Player& self) {
    if (!self.frame || !self.movie) return;
    const std::uint32_t pixel = 0xFF000000u | (self.movie->backgroundRgb & 0xFFFFFFu);
    // Rows are stepped in bytes because the stride may be larger than the visible width; the
    // padding behind each row is left alone.
    auto* row = reinterpret_cast<std::uint8_t*>(self.frame);
    for (std::uint16_t y = 0; y < self.height; ++y, row += self.rowStride) {
        auto* words = reinterpret_cast<std::uint32_t*>(row);
        for (std::uint16_t x = 0; x < self.width; ++x) words[x] = pixel;
    }
}

// Status 1 when a frame was shown, 0 when there was nothing to play.
std::uint16_t playerAdvance(PlayerInstance* instance, std::int32_t) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_ADVANCE);
    if (!self->movie || !self->playing) return 0;
    renderBackground(*self);
    // A movie without shown frames counts as having one, which keeps the modulo below from
    // dividing by zero.
    const std::uint32_t frames = self->movie->shownFrames > 0 ? self->movie->shownFrames : 1;
    // With 3 frames the position runs 0, 1, 2 and back to 0.
    self->nextFrame = (self->nextFrame + 1) % frames;
    return 1;
}

void playerSetMode(PlayerInstance* instance, std::int32_t mode) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_SET_MODE);
    self->mode = mode;
}

void playerPlay(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_PLAY);
    // Without a movie the request is dropped and not remembered for a later load; loading starts
    // playback by itself.
    if (self->movie) self->playing = true;
}

void playerRewind(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_REWIND);
    // Only the position changes, so a stopped player stays stopped.
    self->nextFrame = 0;
}

std::uint16_t playerIsPlaying(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_IS_PLAYING);
    return self->movie && self->playing ? 1 : 0;
}

std::uint16_t playerFrameCount(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_FRAME_COUNT);
    // The count the movie declares, while playerAdvance loops over shownFrames; the two can
    // differ.
    return self->movie ? self->movie->declaredFrameCount : 0;
}

void playerSetCodePageClass(PlayerInstance* instance, std::uint16_t codePageClass) {
    Player* self = playerOf(instance);
    enterOperation(self, OP_PLAYER_SET_CODE_PAGE_CLASS);
    logEvent("PlayerSetCodePageClass %u", codePageClass);
    self->codePageClass = codePageClass;
}

// ---- streams: every call is logged; the bytes that arrive are kept per request id ----

StreamBuffer* handOut(StreamRecord& record) {
    // The two buffers take turns: the index flips between 0 and 1, so the host never gets back the
    // one it has just returned. It receives the address inside the record, by which
    // streamNextBuffer later recognises it.
    StreamBuffer& buffer = record.buffers[static_cast<std::size_t>(record.nextBuffer)];
    record.nextBuffer ^= 1;
    buffer.filled = 0;
    // Stale bytes are marked so that a wrong fill count shows up in the received data.
    std::memset(buffer.data, 0xCD, buffer.capacity);
    return &buffer;
}

StreamBuffer* streamOpen(PlayerInstance*, std::uint16_t requestId, HeaderBlock* header, std::int16_t* code) {
    // The log line reads the third name and value, so the count and both arrays are tested first.
    const bool headerOk = header && header->count == 6 && header->names && header->values;
    logEvent("StreamOpen id=%u %s=%s", requestId, headerOk && header->names[2] ? header->names[2] : "(none)",
             headerOk && header->values[2] ? header->values[2] : "(null)");
    auto& state = control();
    // A negative capacity is the setting for a refused stream. The code is written only in that
    // case; on success it is left untouched.
    if (state.streamOpenCapacity < 0) {
        if (code) *code = state.streamOpenCode;
        return nullptr;
    }
    StreamRecord& record = state.streams[requestId];
    // Opening an id again discards its received bytes and frees its old buffers, so pointers
    // handed out earlier for that id are no longer valid.
    record = StreamRecord{};
    for (std::size_t i = 0; i < 2; ++i) {
        // The vectors own the bytes and the buffers only point into them, so a vector must not be
        // resized while its buffer is in use.
        record.storage[i] = std::make_unique<std::vector<std::uint8_t>>(
            static_cast<std::size_t>(state.streamOpenCapacity));
        record.buffers[i].data = record.storage[i]->data();
        record.buffers[i].capacity = static_cast<std::uint32_t>(state.streamOpenCapacity);
    }
    return handOut(record);
}

void streamLocation(PlayerInstance*, std::uint16_t requestId, const char* location) {
    logEvent("StreamLocation id=%u %s", requestId, location ? location : "(null)");
}

StreamBuffer* streamNextBuffer(PlayerInstance*, std::uint16_t requestId, StreamBuffer* filled) {
    auto& state = control();
    const auto found = state.streams.find(requestId);
    // The pointer is compared with this stream's two buffers before it is read. An unknown id, a
    // null pointer or another stream's buffer ends here, and no bytes are kept.
    const bool ours = found != state.streams.end() && filled &&
                      (filled == &found->second.buffers[0] || filled == &found->second.buffers[1]);
    if (!ours) {
        logEvent("StreamNextBuffer id=%u foreign buffer", requestId);
        return nullptr;
    }
    logEvent("StreamNextBuffer id=%u filled=%u", requestId, filled->filled);
    // Exactly full is allowed. A larger count would make the copy below read beyond the storage.
    if (filled->filled > filled->capacity) {
        logEvent("StreamNextBuffer id=%u overfilled", requestId);
        return nullptr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(filled->data);
    // The bytes are kept before the test for a null answer, so even the last buffer of a stream
    // stopped that way is recorded.
    found->second.received.insert(found->second.received.end(), bytes, bytes + filled->filled);
    if (state.nextBufferNull) return nullptr;
    return handOut(found->second);
}

void streamClose(PlayerInstance*, std::uint16_t requestId, std::int32_t ok) {
    // The record stays, so the received bytes can still be examined after the close.
    logEvent("StreamClose id=%u ok=%d", requestId, ok);
}

void streamDeliverMovie(PlayerInstance*, std::uint16_t requestId, HeaderBlock* header, void* buffer,
                        std::int32_t size) {
    logEvent("StreamDeliverMovie id=%u size=%d Content-Length=%s", requestId, size,
             header && header->values && header->values[2] ? header->values[2] : "(null)");
    if (buffer && size > 0) {
        // Creates the record if the id was never opened, since a movie may be delivered in one
        // piece without streamOpen. An existing record gets the bytes appended.
        auto& received = control().streams[requestId].received;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        received.insert(received.end(), bytes, bytes + size);
    }
}

void persistentDataReply(PlayerInstance*, std::int32_t requestId, std::int32_t value, std::int32_t status) {
    logEvent("PersistentDataReply id=%d value=%d status=%d", requestId, value, status);
}

template <typename Fn>
AnyFunction slotOf(Fn function) {
    // The function's type is lost here. Whoever calls the slot has to cast back to the exact
    // signature, and the compiler cannot check that the two agree.
    return reinterpret_cast<AnyFunction>(function);
}

// Fills all slots first and clears the ones marked as missing afterwards; the other way round, the
// assignments would undo the clearing.
void buildTables(Player& self) {
    const auto& state = control();
    self.operations[OP_PLAYER_DESTROY] = slotOf(&playerDestroy);
    self.operations[OP_PLAYER_LOAD_MOVIE] = slotOf(&playerLoadMovie);
    self.operations[OP_PLAYER_SET_FRAME_BUFFER] = slotOf(&playerSetFrameBuffer);
    self.operations[OP_PLAYER_QUERY_VALUES] = slotOf(&playerQueryValues);
    self.operations[OP_PLAYER_ADVANCE] = slotOf(&playerAdvance);
    self.operations[OP_PLAYER_SET_MODE] = slotOf(&playerSetMode);
    self.operations[OP_PLAYER_PLAY] = slotOf(&playerPlay);
    self.operations[OP_PLAYER_REWIND] = slotOf(&playerRewind);
    self.operations[OP_PLAYER_IS_PLAYING] = slotOf(&playerIsPlaying);
    self.operations[OP_PLAYER_FRAME_COUNT] = slotOf(&playerFrameCount);
    self.operations[OP_PLAYER_SET_CODE_PAGE_CLASS] = slotOf(&playerSetCodePageClass);
    for (int slot = 0; slot < PLAYER_OPERATION_SLOTS; ++slot) {
        if (state.operationMissing[slot]) self.operations[slot] = nullptr;
    }
    self.streams[STREAM_OPEN] = slotOf(&streamOpen);
    self.streams[STREAM_LOCATION] = slotOf(&streamLocation);
    self.streams[STREAM_NEXT_BUFFER] = slotOf(&streamNextBuffer);
    self.streams[STREAM_CLOSE] = slotOf(&streamClose);
    self.streams[STREAM_DELIVER_MOVIE] = slotOf(&streamDeliverMovie);
    for (int slot = 0; slot < PLAYER_STREAM_SLOTS; ++slot) {
        if (state.streamMissing[slot]) self.streams[slot] = nullptr;
    }
    self.replies[REPLY_PERSISTENT_DATA] = slotOf(&persistentDataReply);

    // A missing table is a null pointer in the descriptor, which differs from a table whose slots
    // are null.
    self.ownDescriptor.operations = state.operationsTableMissing ? nullptr : self.operations.data();
    self.ownDescriptor.streams = state.streamTableMissing ? nullptr : self.streams.data();
    self.ownDescriptor.replies = self.replies.data();
    // The descriptor lies inside the player, so the player must keep its address once the tables
    // are built.
    self.descriptor = &self.ownDescriptor;
}

}  // namespace
}  // namespace player

using namespace player;

PLAYER_EXPORT PlayerInstance* FI_CreatePlayer(void* memory, std::uint32_t memorySize, void* hostData,
                                              const SystemInterface* systemInterface, std::uint32_t flags) {
    enterOperation(nullptr, PTC_CALL_CREATE_PLAYER);
    logEvent("FI_CreatePlayer memory=%u flags=0x%x", memorySize, flags);
    if (control().createFails || !memory || memorySize == 0 || !systemInterface) return nullptr;
    // The version must match exactly, but a larger structure is accepted. The size is tested
    // before the tables are read, since a smaller one might not contain them all.
    if (systemInterface->version != 1 || systemInterface->size < sizeof(SystemInterface)) return nullptr;

    // The player comes from the heap; the host's memory block is only noted below. If this
    // allocation fails, the host gets null and not an exception.
    auto* self = new (std::nothrow) Player{};
    if (!self) return nullptr;
    self->hostData = hostData;
    self->memory = memory;
    self->memorySize = memorySize;
    for (std::size_t table = 0; table < SYSTEM_TABLE_COUNT; ++table) {
        const AnyFunction* source = systemInterface->tables[table];
        // The slots are copied, so later changes to the host's table have no effect here. The host
        // passes no lengths: each table has to hold at least as many slots as HOST_TABLE_SLOTS
        // lists. A null table leaves the copy empty.
        if (source) self->hostTables[table].assign(source, source + HOST_TABLE_SLOTS[table]);
    }
    buildTables(*self);
    // Registered before the queued calls run, so code reached through them already finds this
    // player in the control state.
    control().newest = self;
    control().live.insert(self);

    // Host calls queued for creation run now that the tables are copied.
    runQueuedCalls(*self, PTC_CALL_CREATE_PLAYER);
    return self;
}

PLAYER_EXPORT std::uint16_t FI_CheckSWFDataBufferValidity(const std::uint8_t* data, std::uint32_t length,
                                                          void* /*memory*/, std::uint16_t /*memorySize*/) {
    enterOperation(nullptr, PTC_CALL_CHECK_VALIDITY);
    if (!data) return 0;
    // Only the header is looked at, so a 1 here does not promise that playerLoadMovie can parse
    // the whole movie.
    return hasMovieHeader({data, length}) ? 1 : 0;
}
