// The operation, stream and reply tables the host drives, for one player instance. Every entry
// catches what the C++ inside may throw: failures are results, never exceptions across the C ABI.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "player/display/data_urls.h"
#include "player/format/movie_parser.h"
#include "player/player_state.h"

namespace player {
namespace {

Player* playerOf(PlayerInstance* instance) { return static_cast<Player*>(instance); }

void enter(Player* self, int operation) {
    if (self->hooks) self->hooks->entered(self, operation);
}

// Formats only when hooks are set. The arguments go through C varargs, so each must match its
// format letter, and snprintf cuts the text at 511 characters plus the terminator.
template <typename... Args>
void logEvent(Player* self, const char* format, Args... args) {
    if (!self->hooks) return;
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    self->hooks->event(text);
}

// Tells the host about memory the budget refused (the host's out-of-memory error code).
void reportRefusals(Player& self) {
    constexpr std::int16_t OUT_OF_MEMORY = 1;
    if (self.budget.takeRefusal()) self.host.reportError(&self, OUT_OF_MEMORY);
}

constexpr std::string_view FILE_SCHEME = "file://";

// The movie asks for a new movie: a file URL for a "_level" target goes to the host, and the
// answer becomes the new movie.
void getUrl(Player& self, const std::string& url, const std::string& target) {
    // A browser window or another scheme: there is none here, so nothing is asked of the host.
    if (!isFileUrl(url) || target.rfind("_level", 0) != 0) {
        logEvent(&self, "getURL %s %s refused", url.c_str(), target.c_str());
        return;
    }
    const std::string path = url.substr(FILE_SCHEME.size());
    const std::uint16_t id = takeRequestId(self);
    // Only one new movie may be waiting: a later request replaces an earlier one.
    for (auto& [waiting, request] : self.movieRequests) request.superseded |= !request.forScripts;
    MovieRequest request;
    request.url = url;
    self.movieRequests.emplace(id, std::move(request));
    if (!self.host.requestUrl(&self, "file://", path.c_str(), id)) self.movieRequests.erase(id);
}

// A movie the scripts load into a clip or a level above 0: the request's id, 0 when refused.
std::uint16_t requestMovie(Player& self, const std::string& url) {
    if (!isFileUrl(url)) return 0;
    const std::string path = url.substr(FILE_SCHEME.size());
    const std::uint16_t id = takeRequestId(self);
    MovieRequest request;
    request.url = url;
    request.forScripts = true;
    self.movieRequests.emplace(id, std::move(request));
    if (self.host.requestUrl(&self, "file://", path.c_str(), id)) return id;
    self.movieRequests.erase(id);
    return 0;
}

// The announced length of a stream (Content-Length, the third header), or 0.
std::size_t announcedLength(const HeaderBlock* header) {
    if (!header || header->count < 3 || !header->values || !header->values[2]) return 0;
    const char* text = header->values[2];
    std::size_t length = 0;
    for (std::size_t i = 0; i < 16 && text[i] >= '0' && text[i] <= '9'; ++i) length = length * 10 + std::size_t(text[i] - '0');
    return length;
}

void playerDestroy(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_DESTROY);
    if (self->hooks) self->hooks->destroyed(*self);
    try {
        self->runtime.reset();
        // The host must not write into the read buffers that go with the player.
        if (self->data) self->data->cancelAll();
        self->fonts.clear(self->host, self);
    } catch (...) {
    }
    delete self;
}

std::uint16_t playerLoadMovie(PlayerInstance* instance, const char* url, const std::uint8_t* data, std::int32_t length,
                              std::int32_t, std::int32_t) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_LOAD_MOVIE);
    logEvent(self, "PlayerLoadMovie url=%s", url ? url : "(null)");
    if (!data || length < 0) return 0;
    try {
        // The bytes are copied: the host releases them right after this call.
        const bool loaded = replaceMovie(*self, {data, static_cast<std::size_t>(length)}, url ? url : "");
        reportRefusals(*self);
        return loaded ? 1 : 0;
    } catch (...) {
        self->runtime.reset();
        return 0;
    }
}

// Draws the current frame into the frame buffer, if there is one; whether it did.
bool drawFrame(Player& self) {
    if (!self.runtime || !self.canvas) return false;
    const DrawServices services{&self.host, &self, &self.fonts};
    self.runtime->draw(*self.canvas, services);
    return true;
}

std::uint16_t playerSetFrameBuffer(PlayerInstance* instance, void* pixels, std::uint16_t width, std::uint16_t height,
                                   std::uint16_t rowStride) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_SET_FRAME_BUFFER);
    logEvent(self, "PlayerSetFrameBuffer %u x %u stride %u", unsigned{width}, unsigned{height}, unsigned{rowStride});
    if ((self->hooks && self->hooks->refuseFrameBuffer()) || !pixels || rowStride < width * 4u || rowStride % 4 != 0) {
        return 0;
    }
    try {
        self->canvas = std::make_unique<raster::Canvas>(static_cast<std::uint32_t*>(pixels), width, height, rowStride);
    } catch (...) {
        self->canvas.reset();
        return 0;
    }
    // What the buffer holds now is the host's: the next frame is drawn whole. A host that writes into
    // the buffer between steps registers it again to have it repainted.
    if (self->runtime) self->runtime->repaintAll();
    self->frame = static_cast<std::uint32_t*>(pixels);
    self->width = width;
    self->height = height;
    self->rowStride = rowStride;
    // A buffer that replaces another (the host's frame was resized) shows the current frame at once,
    // drawn whole, also while the movie is stopped and no advance would draw it.
    if (self->runtime) {
        try {
            drawFrame(*self);
        } catch (...) {
        }
        reportRefusals(*self);
    }
    return 1;
}

void playerQueryValues(PlayerInstance* instance, std::int32_t* first, std::int32_t* second) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_QUERY_VALUES);
    // The movie's size in pixels; the host asks but does not use it.
    const Rect stage = self->runtime ? self->runtime->movie().stage : Rect{};
    if (first) *first = (stage.xMax - stage.xMin) / 20;
    if (second) *second = (stage.yMax - stage.yMin) / 20;
}

// Status 1 when a frame was drawn, 0 when there was nothing to draw.
std::uint16_t playerAdvance(PlayerInstance* instance, std::int32_t) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_ADVANCE);
    if (!self->runtime) return 0;
    try {
        self->runtime->step();
        const bool drawn = drawFrame(*self);
        reportRefusals(*self);
        return drawn ? 1 : 0;
    } catch (...) {
        reportRefusals(*self);
        return 0;
    }
}

// Runs one input event on the movie; when it changed what is shown, the frame is drawn again at
// once, so that a paused movie shows it too. Status 1 when the frame buffer was redrawn.
template <typename Event>
std::uint16_t takeInput(Player& self, Event&& event) {
    if (!self.runtime) return 0;
    try {
        const bool drawn = event(*self.runtime) && drawFrame(self);
        reportRefusals(self);
        return drawn ? 1 : 0;
    } catch (...) {
        reportRefusals(self);
        return 0;
    }
}

std::uint16_t playerMouseMove(PlayerInstance* instance, std::int32_t x, std::int32_t y) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_MOUSE_MOVE);
    return takeInput(*self, [&](MovieRuntime& r) { return r.pointerMoved(x, y, self->width, self->height); });
}

std::uint16_t playerMouseButton(PlayerInstance* instance, std::int32_t x, std::int32_t y, std::int32_t down) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_MOUSE_BUTTON);
    return takeInput(*self,
                     [&](MovieRuntime& r) { return r.pointerButton(x, y, down != 0, self->width, self->height); });
}

std::uint16_t playerMouseWheel(PlayerInstance* instance, std::int32_t delta) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_MOUSE_WHEEL);
    return takeInput(*self, [&](MovieRuntime& r) { return r.wheel(delta); });
}

std::uint16_t playerKey(PlayerInstance* instance, std::int32_t keyCode, std::int32_t character, std::int32_t down) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_KEY);
    // A character that is no UTF-16 unit types nothing; the key itself still counts.
    const char16_t unit = character > 0 && character <= 0xFFFF ? static_cast<char16_t>(character) : 0;
    return takeInput(*self, [&](MovieRuntime& r) { return r.key(keyCode, unit, down != 0); });
}

void playerSetMode(PlayerInstance* instance, std::int32_t mode) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_SET_MODE);
    self->mode = mode;
}

void playerPlay(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_PLAY);
    if (self->runtime) self->runtime->play();
}

void playerRewind(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_REWIND);
    if (self->runtime) self->runtime->rewind();
}

std::uint16_t playerIsPlaying(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_IS_PLAYING);
    return self->runtime && self->runtime->playing() ? 1 : 0;
}

std::uint16_t playerFrameCount(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_FRAME_COUNT);
    if (!self->runtime) return 0;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(self->runtime->movie().frameCount(), 0xFFFF));
}

std::uint16_t playerCurrentFrame(PlayerInstance* instance) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_CURRENT_FRAME);
    if (!self->runtime || !self->runtime->root().entered) return 0;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(self->runtime->root().frame + 1, 0xFFFF));
}

void playerSetCodePageClass(PlayerInstance* instance, std::uint16_t codePageClass) {
    Player* self = playerOf(instance);
    enter(self, OP_PLAYER_SET_CODE_PAGE_CLASS);
    logEvent(self, "PlayerSetCodePageClass %u", unsigned{codePageClass});
    self->codePageClass = codePageClass;
}

void persistentDataReply(PlayerInstance* instance, std::int32_t requestId, std::int32_t value, std::int32_t status) {
    Player* self = playerOf(instance);
    logEvent(self, "PersistentDataReply id=%d value=%d status=%d", requestId, value, status);
    try {
        if (self->data) self->data->persistentReply(requestId, value, status);
    } catch (...) {
        self->budget.noteRefusal();
    }
}

template <typename Fn>
AnyFunction slotOf(Fn function) {
    // The cast drops the signature, so the compiler can't check a slot against its caller. Whoever
    // calls through the slot must first cast back to the function's exact type; change a signature
    // here and the host's must change too.
    return reinterpret_cast<AnyFunction>(function);
}

// Streamed movie bytes beyond this are refused whatever the budget says.
constexpr std::size_t STREAM_BUFFER_BYTES = 16384;

}  // namespace

std::uint16_t takeRequestId(Player& self) {
    // Ids from 0x8000 up are the player's own; one still in use is skipped.
    for (int tries = 0; tries < 0x8000; ++tries) {
        const std::uint16_t id = self.nextRequestId;
        self.nextRequestId = static_cast<std::uint16_t>(id == 0xFFFF ? 0x8000 : id + 1);
        if (self.movieRequests.count(id) == 0 && !(self.data && self.data->ownsStream(id))) return id;
    }
    return self.nextRequestId;
}

bool replaceMovie(Player& self, std::span<const std::uint8_t> bytes, std::string url) {
    // What the old movie's scripts asked of the host is answered to nobody now.
    if (self.data) self.data->abandonAll();
    // The old movie goes first, so that its memory is free for the new one.
    self.runtime.reset();
    self.movieUrl = std::move(url);
    ChargedMovie charged = chargeMovie(bytes, self.budget);
    if (!charged.movie) return false;
    ScriptServices services;
    services.trace = [&self](std::u16string_view line) { self.trace.line(line); };
    services.reportError = [&self](std::int16_t code) { self.host.reportError(&self, code); };
    services.getUrl = [&self](const std::string& url, const std::string& target) { getUrl(self, url, target); };
    services.hostData = self.data.get();
    services.movieUrl = self.movieUrl;
    services.text = TextMeasure{&self.host, &self, &self.fonts};
    services.frameSize = [&self] { return std::pair<int, int>(self.width, self.height); };
    services.log = [&self](const std::string& line) { logEvent(&self, "%s", line.c_str()); };
    services.requestMovie = [&self](const std::string& url) { return requestMovie(self, url); };
    self.runtime = std::make_unique<MovieRuntime>(std::move(charged.movie), self.budget, std::move(charged.ticket),
                                                  std::move(services));
    return true;
}

StreamBuffer* streamOpen(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, std::int16_t* code) {
    Player* self = playerOf(instance);
    if (self->data && self->data->ownsStream(requestId)) {
        try {
            return self->data->streamOpen(requestId, header, code);
        } catch (...) {
            self->budget.noteRefusal();
            return nullptr;
        }
    }
    const auto found = self->movieRequests.find(requestId);
    if (code) *code = 0;
    // Only a movie the player asked for is taken; other data is declined.
    if (found == self->movieRequests.end()) return nullptr;
    if (found->second.superseded) {
        self->movieRequests.erase(found);  // nothing was handed to the host yet
        return nullptr;
    }
    MovieRequest& request = found->second;
    request.announced = announcedLength(header);
    try {
        if (!self->budget.reserve(2 * STREAM_BUFFER_BYTES)) {
            self->movieRequests.erase(found);
            reportRefusals(*self);
            return nullptr;
        }
        request.ticket = BudgetTicket(self->budget, 2 * STREAM_BUFFER_BYTES);
        for (std::size_t i = 0; i < 2; ++i) {
            request.storage[i].assign(STREAM_BUFFER_BYTES, 0);
            request.buffers[i] = {request.storage[i].data(), static_cast<std::uint32_t>(STREAM_BUFFER_BYTES), 0};
        }
        request.nextBuffer = 1;
        return &request.buffers[0];
    } catch (...) {
        self->movieRequests.erase(requestId);
        return nullptr;
    }
}

void streamLocation(PlayerInstance*, std::uint16_t, const char*) {}

StreamBuffer* streamNextBuffer(PlayerInstance* instance, std::uint16_t requestId, StreamBuffer* filled) {
    Player* self = playerOf(instance);
    if (self->data && self->data->ownsStream(requestId)) {
        try {
            return self->data->streamNextBuffer(requestId, filled);
        } catch (...) {
            self->budget.noteRefusal();
            return nullptr;
        }
    }
    const auto found = self->movieRequests.find(requestId);
    if (found == self->movieRequests.end()) return nullptr;
    MovieRequest& request = found->second;
    if (!filled || (filled != &request.buffers[0] && filled != &request.buffers[1]) || filled->filled > filled->capacity) {
        return nullptr;
    }
    if (request.superseded) return nullptr;  // no more bytes wanted; the buffers live until the close
    try {
        // The bytes so far stay charged until the close, so a movie larger than the memory left is
        // refused while it streams rather than held whole outside the budget.
        if (!self->budget.reserve(filled->filled)) {
            const bool forScripts = request.forScripts;
            self->movieRequests.erase(found);
            if (forScripts && self->runtime) self->runtime->scripts().movieFailed(requestId);
            reportRefusals(*self);
            return nullptr;
        }
        request.ticket.add(filled->filled);
        const auto* bytes = static_cast<const std::uint8_t*>(filled->data);
        request.bytes.insert(request.bytes.end(), bytes, bytes + filled->filled);
        if (request.forScripts && self->runtime) {
            self->runtime->scripts().movieProgress(requestId, request.bytes.size(), request.announced);
        }
        StreamBuffer& next = request.buffers[static_cast<std::size_t>(request.nextBuffer)];
        request.nextBuffer ^= 1;
        next.filled = 0;
        return &next;
    } catch (...) {
        self->movieRequests.erase(requestId);
        return nullptr;
    }
}

void streamClose(PlayerInstance* instance, std::uint16_t requestId, std::int32_t ok) {
    Player* self = playerOf(instance);
    if (self->data && self->data->ownsStream(requestId)) {
        try {
            self->data->streamClose(requestId, ok != 0);
        } catch (...) {
            self->budget.noteRefusal();
        }
        return;
    }
    const auto found = self->movieRequests.find(requestId);
    if (found == self->movieRequests.end()) return;
    if (found->second.superseded) {
        self->movieRequests.erase(found);
        return;
    }
    std::vector<std::uint8_t> bytes = std::move(found->second.bytes);
    std::string url = std::move(found->second.url);
    const bool forScripts = found->second.forScripts;
    self->movieRequests.erase(found);
    try {
        if (forScripts) {
            if (!self->runtime) return;
            if (ok) {
                self->runtime->scripts().movieArrived(requestId, std::move(bytes));
            } else {
                self->runtime->scripts().movieFailed(requestId);
            }
            return;
        }
        if (ok) replaceMovie(*self, bytes, std::move(url));
    } catch (...) {
        self->runtime.reset();
    }
    reportRefusals(*self);
}

void streamDeliverMovie(PlayerInstance* instance, std::uint16_t requestId, HeaderBlock* header, void* buffer,
                        std::int32_t size) {
    Player* self = playerOf(instance);
    if (self->data && self->data->ownsStream(requestId)) {
        try {
            self->data->streamDeliverMovie(requestId, header, buffer, size);
        } catch (...) {
            self->budget.noteRefusal();
        }
        return;
    }
    const auto found = self->movieRequests.find(requestId);
    if (found == self->movieRequests.end() || !buffer || size <= 0) return;
    if (found->second.superseded) {
        self->movieRequests.erase(found);
        return;
    }
    std::string url = std::move(found->second.url);
    const bool forScripts = found->second.forScripts;
    self->movieRequests.erase(found);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    try {
        if (forScripts) {
            if (!self->runtime) return;
            // Copied: the host frees its buffer after this call. A movie larger than the player's
            // whole memory could never be put in place, so it is not copied at all.
            if (static_cast<std::size_t>(size) > self->budget.limit()) {
                self->runtime->scripts().movieFailed(requestId);
            } else {
                self->runtime->scripts().movieArrived(requestId, {bytes, bytes + size});
            }
            return;
        }
        replaceMovie(*self, {bytes, static_cast<std::size_t>(size)}, std::move(url));
    } catch (...) {
        self->runtime.reset();
    }
    reportRefusals(*self);
}

Player* createPlayer(void* memory, std::uint32_t memorySize, void* hostData, const SystemInterface& systemInterface,
                     TestHooks* hooks) {
    auto* self = new (std::nothrow) Player{};
    if (!self) return nullptr;
    if (!self->host.copy(systemInterface)) {
        delete self;
        return nullptr;
    }
    self->hostData = hostData;
    self->hooks = hooks;
    self->memory = memory;
    self->memorySize = memorySize;
    self->budget = MemoryBudget(memorySize, hooks);
    self->trace = TraceLog::fromEnvironment();
    try {
        self->data = std::make_unique<HostDataTransport>(*self, self->host, self->budget,
                                                         [self] { return takeRequestId(*self); });
    } catch (...) {
        delete self;
        return nullptr;
    }

    self->operations[OP_PLAYER_DESTROY] = slotOf(&playerDestroy);
    self->operations[OP_PLAYER_LOAD_MOVIE] = slotOf(&playerLoadMovie);
    self->operations[OP_PLAYER_SET_FRAME_BUFFER] = slotOf(&playerSetFrameBuffer);
    self->operations[OP_PLAYER_QUERY_VALUES] = slotOf(&playerQueryValues);
    self->operations[OP_PLAYER_ADVANCE] = slotOf(&playerAdvance);
    self->operations[OP_PLAYER_SET_MODE] = slotOf(&playerSetMode);
    self->operations[OP_PLAYER_PLAY] = slotOf(&playerPlay);
    self->operations[OP_PLAYER_REWIND] = slotOf(&playerRewind);
    self->operations[OP_PLAYER_IS_PLAYING] = slotOf(&playerIsPlaying);
    self->operations[OP_PLAYER_FRAME_COUNT] = slotOf(&playerFrameCount);
    self->operations[OP_PLAYER_CURRENT_FRAME] = slotOf(&playerCurrentFrame);
    self->operations[OP_PLAYER_SET_CODE_PAGE_CLASS] = slotOf(&playerSetCodePageClass);
    self->operations[OP_PLAYER_MOUSE_MOVE] = slotOf(&playerMouseMove);
    self->operations[OP_PLAYER_MOUSE_BUTTON] = slotOf(&playerMouseButton);
    self->operations[OP_PLAYER_MOUSE_WHEEL] = slotOf(&playerMouseWheel);
    self->operations[OP_PLAYER_KEY] = slotOf(&playerKey);
    self->streams[STREAM_OPEN] = slotOf(&streamOpen);
    self->streams[STREAM_LOCATION] = slotOf(&streamLocation);
    self->streams[STREAM_NEXT_BUFFER] = slotOf(&streamNextBuffer);
    self->streams[STREAM_CLOSE] = slotOf(&streamClose);
    self->streams[STREAM_DELIVER_MOVIE] = slotOf(&streamDeliverMovie);
    self->replies[REPLY_PERSISTENT_DATA] = slotOf(&persistentDataReply);
    self->ownDescriptor.operations = self->operations.data();
    self->ownDescriptor.streams = self->streams.data();
    self->ownDescriptor.replies = self->replies.data();
    self->descriptor = &self->ownDescriptor;
    return self;
}

}  // namespace player
