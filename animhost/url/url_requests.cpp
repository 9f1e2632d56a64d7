// The two kinds of file requests, SI_RequestUrl and the per-step pass over the requests.
#include "animhost/url/url_requests.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include "animhost/url/url_path.h"

namespace zarp::animhost {

// ---- files ----

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Back to -1, so a second reset cannot close a number the system has since given to another
    // file.
    fd_ = -1;
}

namespace {

// Directory is kept apart from Failed because openLocalFile closes the request only for Failed.
enum class OpenOutcome { Opened, Failed, Directory };

// Read-only, close-on-exec; O_NONBLOCK keeps a named pipe from blocking the open (it is refused
// right after as not a regular file).
OpenOutcome openForReading(const std::string& path, FileDescriptor& file) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return errno == EISDIR ? OpenOutcome::Directory : OpenOutcome::Failed;
    // A read-only open can succeed on a directory or a device, so the type is checked on the open
    // descriptor; asking by path again could hit a different file.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return OpenOutcome::Failed;
    if (S_ISDIR(info.st_mode)) return OpenOutcome::Directory;
    if (!S_ISREG(info.st_mode)) return OpenOutcome::Failed;
    // Handed over only after both checks, so a refused file never reaches the caller.
    file = std::move(fd);
    return OpenOutcome::Opened;
}

std::optional<std::int64_t> fileSize(const FileDescriptor& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// Reads until `size` bytes arrived, the file ended, or an error; -1 on error.
std::int64_t readFully(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // The explicit offset makes the read start at byte 0 wherever the descriptor stands, and
        // lets a short read go on where it stopped: after 4096 of 10000 bytes the next call asks
        // for 5904 at offset 4096.
        const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// The sniff: the URL path, unconverted, names a file whose first three bytes read "FWS" (any case).
bool looksLikeMovieFile(const char* path) {
    FileDescriptor file;
    if (openForReading(path, file) != OpenOutcome::Opened) return false;
    std::uint8_t head[3] = {};
    if (readFully(file.get(), head, sizeof head) != 3) return false;
    // Setting bit 0x20 folds an ASCII capital to lower case: 'F' is 0x46 and becomes 0x66, 'f'.
    return (head[0] | 0x20) == 'f' && (head[1] | 0x20) == 'w' && (head[2] | 0x20) == 's';
}

// The path must not be empty, since back() needs a last character; openLocalFile tests for that
// first.
bool endsWithSeparator(const std::string& path) { return path.back() == '/' || path.back() == '\\'; }

template <typename Fn>
Fn streamCall(const UrlRequest& request, int slot) {
    // Without an instance or its descriptor the result is null, and callers test it before
    // calling, so a player lacking a stream function just skips that step.
    const PlayerInstance* instance = request.instance;
    return instance && instance->descriptor ? tableSlot<Fn>(instance->descriptor->streams, slot) : nullptr;
}

// Marks the request busy for the length of one stream call.
class BusyScope {
public:
    // processRequests passes over a busy request, so a pass started from inside a stream call
    // cannot serve or erase the request that call is about.
    explicit BusyScope(UrlRequest& request) : request_(request) { request_.busy = true; }
    // Clears the flag outright instead of restoring it, so two scopes on one request must not
    // nest.
    ~BusyScope() { request_.busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    UrlRequest& request_;
};

void announceLocation(UrlRequest& request) {
    // Data requests get here once, on the step from Accepted to Transferring; movies get here just
    // before their read.
    if (!request.location) return;
    if (auto location = streamCall<StreamLocationFn>(request, STREAM_LOCATION)) {
        BusyScope busy(request);
        location(request.instance, request.requestId, request.location->c_str());
    }
}

// ---- the two kinds ----


class DataFileRequest final : public UrlRequest {
public:
    using UrlRequest::UrlRequest;

    bool openRequest() override {
        if (!openLocalFile(file_)) return false;
        const auto size = fileSize(file_);
        // An unknown size is announced as 0 and does not refuse the file: reading goes on to the
        // end of the file whatever this header says.
        headers.setContentLength(size.value_or(0));
        state = UrlRequestState::Opened;
        // Opened together with Deliver is what makes the next pass offer the stream; no byte is
        // read before the player accepts.
        phase = UrlRequestPhase::Deliver;
        location = *localPath_;
        return true;
    }

    void takeBuffer(StreamBuffer* buffer) override {
        currentBuffer = buffer;
        phase = UrlRequestPhase::Fill;
    }

    bool closeRequest() override {
        if (state == UrlRequestState::Closed) return false;
        file_.reset();
        state = UrlRequestState::Closed;
        return true;
    }

    void readRequest() override {
        // A buffer that can take no byte would end the stream as if the file were complete.
        if (!currentBuffer || !currentBuffer->data || currentBuffer->capacity == 0 || !file_.valid()) {
            failRead();
            return;
        }
        ssize_t got;
        do {
            // One read per call, from the descriptor's own position, so successive calls walk
            // through the file in pieces of at most capacity bytes.
            got = ::read(file_.get(), currentBuffer->data, currentBuffer->capacity);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            currentBuffer->filled = 0;
            failRead();
        } else if (got > 0) {
            currentBuffer->filled = static_cast<std::uint32_t>(got);
            state = UrlRequestState::Transferring;
            phase = UrlRequestPhase::Deliver;
        } else {
            currentBuffer->filled = 0;
            // Only an empty read counts as the end: an 8192-byte file in 4096-byte buffers takes
            // three reads, the last returning 0.
            state = UrlRequestState::EndOfFile;
            phase = UrlRequestPhase::Fill;
            status = URL_STATUS_READ;
        }
    }

private:
    void failRead() {
        // The pass goes by this state alone to reach finishStream, so the phase can stay as it is.
        state = UrlRequestState::ReadFailed;
        status = URL_STATUS_UNREAD;
    }

    FileDescriptor file_;
};

class MovieFileRequest final : public UrlRequest {
public:
    using UrlRequest::UrlRequest;

    bool openRequest() override {
        if (!openLocalFile(file_)) {
            if (state == UrlRequestState::Closed) movie = false;  // no movie in waiting: the pass removes it
            return false;
        }
        const auto size = fileSize(file_);
        // The player takes the movie's size as a signed 32-bit number.
        if (!size || *size > std::numeric_limits<std::int32_t>::max()) return false;
        headers.setContentLength(*size);
        location = *localPath_;
        // An empty file still gets one byte, so the pointer handed to the player refers to real
        // storage. With nothrow, a failed allocation becomes a false return instead of an
        // exception.
        buffer_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(*size > 0 ? *size : 1)]);
        if (!buffer_) return false;
        size_ = static_cast<std::int32_t>(*size);
        // Nothing is read yet; the flag leaves the read to the pass, which clears it first so that
        // it happens once.
        movieReadPending = true;
        return true;
    }

    // A movie goes over in a single call from buffer_, so there is no player buffer to take.
    void takeBuffer(StreamBuffer* /*buffer*/) override {}

    bool closeRequest() override {
        if (state == UrlRequestState::Closed) return false;
        file_.reset();
        buffer_.reset();
        state = UrlRequestState::Closed;
        // While movie is set the pass never erases the request; clearing it lets the Closed case
        // do so.
        movie = false;
        return true;
    }

    void readRequest() override {
        // openRequest sets size_ only after the buffer exists, so a request whose open failed does
        // nothing here.
        if (!buffer_ || size_ < 0) return;
        announceLocation(*this);
        const std::int64_t got = readFully(file_.get(), buffer_.get(), static_cast<std::size_t>(size_));
        file_.reset();  // read once; the request may stay in the list for the host's whole life
        // Only a complete read is delivered: a file that shrank since its open would hand the
        // player bytes that were never read.
        if (got == size_) {
            if (auto deliver = streamCall<StreamDeliverMovieFn>(*this, STREAM_DELIVER_MOVIE)) {
                BusyScope busy(*this);
                // buffer_ stays allocated after this call, until closeRequest or the end of the
                // request.
                deliver(instance, requestId, headers.block(), buffer_.get(), size_);
            }
            status = URL_STATUS_READ;
        } else {
            state = UrlRequestState::ReadFailed;
            status = URL_STATUS_UNREAD;
            // No longer a movie, the request goes through the state switch: the next pass reports
            // the failure through StreamClose and the one after erases it.
            movie = false;
        }
    }

private:
    FileDescriptor file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int32_t size_ = -1;
};

// ---- the pass ----

void offerStream(UrlRequest& request) {
    BusyScope busy(request);
    // Set before the call, so a stream that is neither accepted nor closed below is not offered
    // again on every pass.
    request.phase = UrlRequestPhase::Idle;
    auto open = streamCall<StreamOpenFn>(request, STREAM_OPEN);
    if (!open) return;  // stays Opened and idle
    std::int16_t code = 0;
    request.currentBuffer = open(request.instance, request.requestId, request.headers.block(), &code);
    if (request.currentBuffer) {
        request.state = UrlRequestState::Accepted;
        request.phase = UrlRequestPhase::Fill;
    } else if (code <= 0) {
        request.closeRequest();  // declined: closed without StreamClose
    }
}

void deliverBuffer(UrlRequest& request) {
    StreamBuffer* next = nullptr;
    if (auto nextBuffer = streamCall<StreamNextBufferFn>(request, STREAM_NEXT_BUFFER)) {
        BusyScope busy(request);
        // One call both hands over the filled buffer and asks for the one to fill next.
        next = nextBuffer(request.instance, request.requestId, request.currentBuffer);
    }
    if (next) {
        request.takeBuffer(next);
    } else {
        // Still Transferring, but the pass reads only in the Fill phase, so no more of the file is
        // read while the request is idle.
        request.phase = UrlRequestPhase::Idle;
    }
}

void finishStream(UrlRequest& request) {
    if (auto close = streamCall<StreamCloseFn>(request, STREAM_CLOSE)) {
        BusyScope busy(request);
        // The player gets 1 only if the file was read to its end, otherwise 0.
        close(request.instance, request.requestId, request.status == URL_STATUS_READ ? 1 : 0);
    }
    // Only the state changes here; the object and its file stay until the next pass erases the
    // request.
    request.state = UrlRequestState::Closed;
}

}  // namespace

// ---- headers and the base ----

namespace {
// The order pairs each name with the same place in values_, so a change here must also be made to
// CONTENT_LENGTH_INDEX and to the count in the constructor.
const char* const HEADER_NAMES[6] = {
    "Content-Type", "Content-size", "Content-Length", "Content-Encoding", "Set-Cookie", "Transfer-Encoding",
};
constexpr std::size_t CONTENT_LENGTH_INDEX = 2;
}  // namespace

StreamHeaders::StreamHeaders() {
    block_.count = 6;
    block_.names = HEADER_NAMES;
    // block_ points into this very object, so the headers must stay at one address while a player
    // may use the block.
    block_.values = values_.data();
}

void StreamHeaders::setContentLength(std::int64_t size) {
    // The longest 64-bit number takes 20 characters with its sign, plus the terminating zero.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(size));
    contentLength_ = text;
    // Taken after the assignment, which may move the string's storage and leave an earlier pointer
    // dangling.
    values_[CONTENT_LENGTH_INDEX] = contentLength_.data();
}

UrlRequest::UrlRequest(PlayerInstance* playerInstance, std::string path, std::uint16_t id, bool isMovie)
    : instance(playerInstance), urlPath(std::move(path)), requestId(id), movie(isMovie) {}

bool UrlRequest::openLocalFile(FileDescriptor& file) {
    localPath_ = urlPathToLocalPath(urlPath);
    // An unusable path, like a directory, returns false with state and status untouched; only a
    // failed open marks the request Closed, for the pass to remove.
    if (!localPath_ || localPath_->empty() || endsWithSeparator(*localPath_)) return false;
    const OpenOutcome outcome = openForReading(*localPath_, file);
    if (outcome == OpenOutcome::Failed) {
        status = URL_STATUS_UNREAD;
        state = UrlRequestState::Closed;
    }
    return outcome == OpenOutcome::Opened;
}

// ---- the manager ----

void startUrlRequests(UrlRequestManager& manager) { manager.active = true; }

void releaseUrlRequests(UrlRequestManager& manager) {
    // Cleared first, so requestFile refuses anything that arrives while the list is being emptied.
    manager.active = false;
    manager.requests.clear();
}

void processRequests(UrlRequestManager& manager) {
    auto& requests = manager.requests;
    // A stream call may append a request (std::list keeps the iterators valid); it is served in
    // this pass like the others.
    for (auto it = requests.begin(); it != requests.end();) {
        UrlRequest& request = **it;
        if (request.busy) {
            ++it;
            continue;
        }
        if (request.movie) {
            // No window message starts a movie read here: the first pass after the open does.
            if (request.movieReadPending) {
                request.movieReadPending = false;
                request.readRequest();
            }
            ++it;
            continue;
        }
        // A data request moves one step per pass. With 4096-byte buffers and full reads, a
        // 5000-byte file is offered, announced, read (4096), delivered, read (904), delivered,
        // read (0), finished and then erased: nine passes.
        switch (request.state) {
        case UrlRequestState::Closed:
            // erase returns the next element, so the ++it below must be skipped or that element
            // would miss its turn.
            it = requests.erase(it);
            continue;
        case UrlRequestState::Opened:
            if (request.phase == UrlRequestPhase::Deliver) offerStream(request);
            break;
        case UrlRequestState::Transferring:
            if (request.isReadyToDeliver()) {
                deliverBuffer(request);
            } else if (request.phase == UrlRequestPhase::Fill) {
                request.readRequest();
            }
            break;
        case UrlRequestState::EndOfFile:
        case UrlRequestState::ReadFailed:
            finishStream(request);
            break;
        case UrlRequestState::Accepted:
            announceLocation(request);
            request.state = UrlRequestState::Transferring;
            break;
        case UrlRequestState::Created:
            break;
        }
        ++it;
    }
}

// ---- a new request ----

UrlRequestStatus requestFile(UrlRequestManager& manager, PlayerInstance* instance, const char* urlPath,
                             std::uint16_t requestId) {
    if (!manager.active || !urlPath) return UrlRequestStatus::Refused;
    // A file that cannot be opened here just counts as no movie; openRequest then finds out for
    // itself whether the path works.
    const bool movie = looksLikeMovieFile(urlPath);
    try {
        if (movie) {
            manager.requests.push_back(std::make_unique<MovieFileRequest>(instance, urlPath, requestId, true));
        } else {
            manager.requests.push_back(std::make_unique<DataFileRequest>(instance, urlPath, requestId, false));
        }
    } catch (const std::bad_alloc&) {
        return UrlRequestStatus::Refused;
    }
    // The new request is already in the list and stays there even when its open fails; what
    // becomes of it depends on the state openRequest left.
    return manager.requests.back()->openRequest() ? UrlRequestStatus::Opened : UrlRequestStatus::NotOpened;
}

}  // namespace zarp::animhost
