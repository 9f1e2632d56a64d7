/*
 * Turns script requests for file URLs and stored objects into host calls, and the host's later
 * callbacks into answers. loadUrl enters a request in urls_, where the stream callbacks fill and
 * finish it; loadStored, store and removeStored enter one in stored_, which persistentReply moves
 * on. Both ways end in answer or fail, which queue into answers_ until takeAnswers empties it. A
 * ticket names a request to the scripts, while a separate id names it to the host. Stream buffers,
 * collected bytes and queued answers are all charged to one memory budget.
 */
#include "player/host_data_transport.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace player {
namespace {

constexpr std::string_view FILE_SCHEME = "file://";

// PersistentDataReply statuses.
constexpr std::int32_t SIZE_DONE = 1;
constexpr std::int32_t READ_DONE = 2;
constexpr std::int32_t WRITE_DONE = 4;

// A stored object whose size changes between the size query and the read is asked again this often.
constexpr int MAX_READ_RETRIES = 2;

bool hasFileScheme(std::string_view url) {
    if (url.size() < FILE_SCHEME.size()) return false;
    for (std::size_t i = 0; i < FILE_SCHEME.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != FILE_SCHEME[i]) return false;
    }
    return true;
}

// The Content-Length the host announces (the third header value), 0 when absent or unreadable.
std::uint64_t announcedLength(const HeaderBlock* header) {
    if (!header || header->count < 3 || !header->values || !header->values[2]) return 0;
    const char* text = header->values[2];
    // The largest 64-bit value has 20 digits, so 24 characters are enough and the scan stops there
    // even if no terminator turns up.
    const std::size_t length = ::strnlen(text, 24);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    // The whole text must be a number: "1234" gives 1234, while "1234 bytes" and a value too large
    // for 64 bits give 0.
    return error == std::errc() && end == text + length ? value : 0;
}

}  // namespace

// The instance, host and budget are held by reference and must outlive the transport: its charges
// are released into the budget when it is destroyed.
HostDataTransport::HostDataTransport(PlayerInstance& self, const HostServices& host, MemoryBudget& budget,
                                     std::function<std::uint16_t()> urlIds)
    : self_(self), host_(host), budget_(budget), urlIds_(std::move(urlIds)), answersCharge_(budget) {}

HostDataTransport::~HostDataTransport() = default;

std::int32_t HostDataTransport::newPersistId() {
    // Ids are positive and, once the counter wraps, skip the ones still waiting for an answer.
    do {
        // The wrap is tested before adding, because INT32_MAX + 1 would overflow. The counter
        // moves before it is used, so the first id given out is 2.
        nextPersistId_ = nextPersistId_ == INT32_MAX ? 1 : nextPersistId_ + 1;
    } while (stored_.count(nextPersistId_) != 0);
    return nextPersistId_;
}

void HostDataTransport::answer(DataAnswer a) {
    // The bytes stay charged until the scripts take them.
    if (!answersCharge_.grow(a.bytes.size())) {
        a.ok = false;
        a.bytes = {};
    }
    answers_.push_back(std::move(a));
}

// Queues an answer without bytes, so nothing is charged and a full budget cannot hold it back.
void HostDataTransport::fail(DataAnswer::Kind kind, DataTicket ticket) {
    DataAnswer a;
    a.kind = kind;
    a.ticket = ticket;
    answers_.push_back(std::move(a));
}

std::vector<DataAnswer> HostDataTransport::takeAnswers() {
    // One charge covers the bytes of all queued answers, so it can be dropped whole only because
    // the entire queue is handed over here.
    answersCharge_.clear();
    return std::exchange(answers_, {});
}

void HostDataTransport::abandonAll() {
    answers_.clear();
    answersCharge_.clear();
    for (auto& [id, stream] : urls_) {
        stream.abandoned = true;
        // An open stream is charged for its buffer and its collected bytes. With 5000 bytes
        // collected, 16384 + 5000 shrinks to 16384. The size must be read before bytes is emptied.
        stream.charge.shrink(stream.bytes.size());  // the buffer stays until the host lets it go
        stream.bytes = {};
    }
    for (auto& [id, request] : stored_) request.abandoned = true;
}

void HostDataTransport::cancelAll() {
    // The host is told first, while the read buffers still exist; clearing stored_ then destroys
    // them. URL requests are left as they are.
    for (const auto& [id, request] : stored_) host_.cancelPersistentRequest(&self_, id);
    stored_.clear();
    answers_.clear();
    answersCharge_.clear();
}

// ---- URLs ----

std::optional<DataTicket> HostDataTransport::loadUrl(std::string_view url) {
    const DataTicket ticket = newTicket();
    // The host serves file URLs only; anything else fails at the next step, as a missing file does.
    if (!hasFileScheme(url)) {
        fail(DataAnswer::Kind::Url, ticket);
        return ticket;
    }
    const std::uint16_t id = urlIds_();
    // The entry is made before the host is asked, so a callback with this id can find it. If the
    // id is already in use, try_emplace leaves the older stream untouched and only the new ticket
    // fails.
    auto [it, inserted] = urls_.try_emplace(id, budget_);
    if (!inserted) {
        fail(DataAnswer::Kind::Url, ticket);
        return ticket;
    }
    it->second.ticket = ticket;
    const std::string path(url.substr(FILE_SCHEME.size()));
    if (!host_.requestUrl(&self_, "file://", path.c_str(), id)) {
        // Refused or missing: the host says nothing more of it.
        urls_.erase(id);
        fail(DataAnswer::Kind::Url, ticket);
    }
    return ticket;
}

// Looks a stream up by ticket, since the map is keyed by the host's id. A finished, failed or
// abandoned load gives the empty result, and the announced size stays 0 until streamOpen has read
// the header.
LoadProgress HostDataTransport::progress(DataTicket ticket) const {
    for (const auto& [id, stream] : urls_) {
        if (stream.ticket == ticket && !stream.abandoned) return {stream.bytes.size(), stream.announced};
    }
    return {};
}

StreamBuffer* HostDataTransport::streamOpen(std::uint16_t requestId, const HeaderBlock* header, std::int16_t* code) {
    if (code) *code = 0;
    const auto found = urls_.find(requestId);
    if (found == urls_.end()) return nullptr;
    UrlStream& stream = found->second;
    // The fixed buffer is charged before it is allocated, and that charge stays for as long as the
    // entry does.
    if (stream.abandoned || !stream.charge.grow(STREAM_BUFFER_BYTES)) {
        // Declined: the host closes the request without a word.
        const DataTicket ticket = stream.ticket;
        const bool abandoned = stream.abandoned;
        // The erase destroys what `stream` refers to, so the ticket and the flag were copied out
        // beforehand.
        urls_.erase(found);
        if (!abandoned) fail(DataAnswer::Kind::Url, ticket);
        return nullptr;
    }
    stream.announced = announcedLength(header);
    stream.storage.assign(STREAM_BUFFER_BYTES, 0);
    // The host gets a pointer into the map entry. A std::map does not move its entries when others
    // come or go, so the pointer holds until this one is erased; storage must not be resized
    // meanwhile.
    stream.buffer = {stream.storage.data(), static_cast<std::uint32_t>(STREAM_BUFFER_BYTES), 0};
    return &stream.buffer;
}

StreamBuffer* HostDataTransport::streamNextBuffer(std::uint16_t requestId, StreamBuffer* filled) {
    const auto found = urls_.find(requestId);
    if (found == urls_.end()) return nullptr;
    UrlStream& stream = found->second;
    // The record has been in the host's hands, so it must still be the one given out, with its
    // data pointer and capacity unchanged. filled may not exceed capacity, or the copy below would
    // read past storage. Empty storage means streamOpen has not run.
    if (filled != &stream.buffer || stream.storage.empty() || filled->filled > filled->capacity ||
        filled->capacity != stream.storage.size() || filled->data != stream.storage.data()) {
        return nullptr;
    }
    // The count is saved before the reset, because the same buffer goes back to the host to be
    // filled again.
    const std::size_t count = filled->filled;
    filled->filled = 0;
    if (stream.abandoned) return &stream.buffer;  // read to the end, kept nowhere
    // Exactly 16777216 bytes are accepted and one more is not. The size is tested first, so an
    // oversized piece is not charged.
    if (stream.bytes.size() + count > MAX_URL_BYTES || !stream.charge.grow(count)) {
        // Too much: the answer is a failure, and the host's request idles without a buffer.
        const DataTicket ticket = stream.ticket;
        // The entry stays in urls_ to keep the host's buffer alive; the flag makes streamClose
        // drop it without a second answer.
        stream.abandoned = true;
        stream.charge.shrink(stream.bytes.size());
        stream.bytes = {};
        fail(DataAnswer::Kind::Url, ticket);
        return nullptr;
    }
    stream.bytes.insert(stream.bytes.end(), stream.storage.begin(),
                        stream.storage.begin() + static_cast<std::ptrdiff_t>(count));
    return &stream.buffer;
}

void HostDataTransport::streamClose(std::uint16_t requestId, bool ok) {
    const auto found = urls_.find(requestId);
    if (found == urls_.end()) return;
    // The move takes the charge along and leaves the old one at 0, so the erase releases nothing
    // and the bytes are given back once.
    UrlStream stream = std::move(found->second);
    urls_.erase(found);
    if (stream.abandoned) return;
    DataAnswer a;
    a.kind = DataAnswer::Kind::Url;
    a.ticket = stream.ticket;
    a.ok = ok;
    // Without a usable length header the received size stands in: 5000 bytes with nothing
    // announced are reported as 5000.
    a.announced = stream.announced ? stream.announced : stream.bytes.size();
    if (ok) a.bytes = std::move(stream.bytes);
    // answer() charges the bytes anew. Releasing the stream's charge first keeps them from
    // counting twice, which could make a nearly full budget refuse them.
    stream.charge.clear();
    answer(std::move(a));
}

// Ends a request whose content comes in one piece instead of through the stream buffer. The bytes
// are copied, and the movie mark is set even when the content is unusable.
void HostDataTransport::streamDeliverMovie(std::uint16_t requestId, const HeaderBlock* header, const void* buffer,
                                           std::int32_t size) {
    const auto found = urls_.find(requestId);
    if (found == urls_.end()) return;
    UrlStream stream = std::move(found->second);
    urls_.erase(found);
    if (stream.abandoned) return;
    DataAnswer a;
    a.kind = DataAnswer::Kind::Url;
    a.ticket = stream.ticket;
    a.movie = true;
    // The sign is tested before the cast, since a negative size would turn into a huge one.
    if (buffer && size >= 0 && static_cast<std::size_t>(size) <= MAX_URL_BYTES) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        a.bytes.assign(bytes, bytes + size);
        a.ok = true;
        a.announced = announcedLength(header);
        if (a.announced == 0) a.announced = a.bytes.size();
    }
    answer(std::move(a));
}

// ---- shared objects ----

std::optional<DataTicket> HostDataTransport::loadStored(std::string_view location, std::string_view name) {
    const DataTicket ticket = newTicket();
    const std::int32_t id = newPersistId();
    // newPersistId skips ids in use, so this is a new entry. It keeps its own copy of location and
    // name because startRead needs them again after the size reply.
    StoredRequest& request = stored_.try_emplace(id, budget_).first->second;
    request.ticket = ticket;
    request.stage = StoredStage::Size;
    request.location = location;
    request.name = name;
    if (!host_.getPersistentDataSize(&self_, request.location.c_str(), request.name.c_str(), id)) {
        stored_.erase(id);
        fail(DataAnswer::Kind::Stored, ticket);
    }
    return ticket;
}

// A refusal is reported at once as nullopt with no answer queued, unlike loadStored, which returns
// a ticket and queues a failure.
std::optional<DataTicket> HostDataTransport::store(std::string_view location, std::string_view name,
                                                   std::span<const std::uint8_t> bytes) {
    const DataTicket ticket = newTicket();
    if (bytes.empty()) return std::nullopt;  // the host would take no data as a delete
    const std::int32_t id = newPersistId();
    StoredRequest& request = stored_.try_emplace(id, budget_).first->second;
    request.ticket = ticket;
    request.stage = StoredStage::Write;
    const std::string where(location), what(name);
    // The host copies the bytes during the call.
    if (!host_.setPersistentData(&self_, where.c_str(), what.c_str(), bytes, false, id)) {
        stored_.erase(id);
        return std::nullopt;
    }
    return ticket;
}

std::optional<DataTicket> HostDataTransport::removeStored(std::string_view location, std::string_view name) {
    const DataTicket ticket = newTicket();
    const std::int32_t id = newPersistId();
    StoredRequest& request = stored_.try_emplace(id, budget_).first->second;
    request.ticket = ticket;
    // Removal shares the Write stage with store, so its reply also becomes a StoreResult.
    request.stage = StoredStage::Write;
    const std::string where(location), what(name);
    if (!host_.setPersistentData(&self_, where.c_str(), what.c_str(), {}, true, id)) {
        stored_.erase(id);
        return std::nullopt;
    }
    return ticket;
}

std::uint32_t HostDataTransport::storageLimit() { return host_.maxPersistentStorage(&self_); }

bool HostDataTransport::startRead(std::int32_t id, StoredRequest& request, std::uint32_t size) {
    request.buffer = {};
    // The previous attempt's charge is returned first: a retry that goes from 340 to 400 bytes
    // then holds 400, not 740. The old buffer may go because the host has already replied to that
    // read.
    request.charge.clear();
    if (size > MAX_STORED_BYTES || !request.charge.grow(size)) return false;
    request.buffer.assign(size, 0);
    // The stage changes before the host is called, so that the next reply is taken as the read's
    // result and not as a size.
    request.stage = StoredStage::Read;
    return host_.readPersistentData(&self_, request.location.c_str(), request.name.c_str(), request.buffer, id);
}

// Moves a stored request on by its stage: a size reply starts the read, and a read or write reply
// ends it. Returning early keeps the entry for another reply, while each break leads to the erase
// and the answer below.
void HostDataTransport::persistentReply(std::int32_t requestId, std::int32_t value, std::int32_t status) {
    const auto found = stored_.find(requestId);
    if (found == stored_.end()) return;
    StoredRequest& request = found->second;
    const DataTicket ticket = request.ticket;
    const bool abandoned = request.abandoned;
    DataAnswer a;
    a.ticket = ticket;
    switch (request.stage) {
    case StoredStage::Size:
        a.kind = DataAnswer::Kind::Stored;
        if (status == SIZE_DONE && value > 0) {
            // The read is asked at once: the host works it off in this same step.
            if (startRead(requestId, request, static_cast<std::uint32_t>(value))) return;
        } else if (status == SIZE_DONE && value == 0) {
            a.ok = true;  // nothing stored
        }
        break;
    case StoredStage::Read:
        a.kind = DataAnswer::Kind::Stored;
        // A read counts only if the reported size equals the buffer's. With a 340-byte buffer, 340
        // succeeds, 400 starts another read and 0 fails.
        if (status == READ_DONE && value >= 0 && static_cast<std::uint32_t>(value) == request.buffer.size()) {
            a.ok = true;
            a.bytes = std::move(request.buffer);
        } else if (status == READ_DONE && value > 0 && request.retries < MAX_READ_RETRIES) {
            // The object changed size since it was measured: read it at its new size.
            ++request.retries;
            if (startRead(requestId, request, static_cast<std::uint32_t>(value))) return;
        }
        break;
    case StoredStage::Write:
        a.kind = DataAnswer::Kind::StoreResult;
        a.ok = status == WRITE_DONE;
        break;
    }
    // Erasing first returns the request's charge before answer() charges the same bytes again;
    // `request` is invalid from here on.
    stored_.erase(found);
    if (!abandoned) answer(std::move(a));
}

}  // namespace player
