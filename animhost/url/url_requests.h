// file:// URL requests of the player and their per-step state machine. The requests talk to the
// player through its stream table only; they never see the host.
// Every function here runs on the thread that drives the host; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "player_interface/player_interface.h"

namespace zarp::animhost {

enum class UrlRequestState : std::int32_t {
    Created = 0,       // made, not (or not successfully) opened
    Opened = 2,        // file open, stream not yet offered
    Accepted = 4,      // the player took the stream
    Transferring = 5,  // buffers are being filled and handed over
    ReadFailed = 6,
    EndOfFile = 7,
    Closed = 8,        // finished; removed at the next pass
};

enum class UrlRequestPhase : std::int32_t { Deliver = 0, Fill = 1, Idle = 2 };

inline constexpr std::int32_t URL_STATUS_UNREAD = 401;
inline constexpr std::int32_t URL_STATUS_READ = 200;

// Owns a POSIX file descriptor; -1 means none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// The six response headers handed to the player with every stream; only Content-Length has a value.
class StreamHeaders {
public:
    StreamHeaders();
    StreamHeaders(const StreamHeaders&) = delete;
    StreamHeaders& operator=(const StreamHeaders&) = delete;

    void setContentLength(std::int64_t size);
    HeaderBlock* block() { return &block_; }

private:
    std::string contentLength_;
    std::array<char*, 6> values_{};
    HeaderBlock block_{};
};

// One request; the two kinds (data file, movie file) live in url_requests.cpp.
class UrlRequest {
public:
    UrlRequest(PlayerInstance* instance, std::string urlPath, std::uint16_t requestId, bool movie);
    virtual ~UrlRequest() = default;
    UrlRequest(const UrlRequest&) = delete;
    UrlRequest& operator=(const UrlRequest&) = delete;

    // True when the file is open and the request can go on.
    virtual bool openRequest() = 0;
    virtual void takeBuffer(StreamBuffer* buffer) = 0;
    // Closes the file; false when the request was already closed.
    virtual bool closeRequest() = 0;
    virtual void readRequest() = 0;
    virtual const std::optional<std::string>& localPath() const { return localPath_; }
    virtual bool isReadyToDeliver() const {
        return state == UrlRequestState::Transferring && phase == UrlRequestPhase::Deliver;
    }

    PlayerInstance* const instance;
    const std::string urlPath;
    UrlRequestState state = UrlRequestState::Created;
    UrlRequestPhase phase = UrlRequestPhase::Idle;
    StreamBuffer* currentBuffer = nullptr;
    const std::uint16_t requestId;
    StreamHeaders headers;
    std::int32_t status = URL_STATUS_UNREAD;
    bool busy = false;  // a stream call for this request is running
    std::optional<std::string> location;
    bool movie;  // a movie file, until its read fails or it is closed
    // A movie file opened and waiting for the pass to read and deliver it.
    bool movieReadPending = false;

protected:
    // The first steps of either kind's open: the local path, then the file. A path that cannot be
    // converted or names a directory leaves the request Created; a file that cannot be opened closes it.
    bool openLocalFile(FileDescriptor& file);

    std::optional<std::string> localPath_;
};

// The instance's requests, in the order they were made.
struct UrlRequestManager {
    bool active = false;  // between host creation and destruction
    std::list<std::unique_ptr<UrlRequest>> requests;
};

// Makes the manager ready for requests (host creation).
void startUrlRequests(UrlRequestManager& manager);
// One pass: moves every request one action forward. Called once per step after PlayerAdvance.
void processRequests(UrlRequestManager& manager);
// Destroys every request without stream calls and retires the manager (host destruction).
void releaseUrlRequests(UrlRequestManager& manager);

enum class UrlRequestStatus {
    Opened,     // the request is in the list and its file is open
    NotOpened,  // the request is in the list, but its file could not be opened (yet)
    Refused,    // nothing was made: the manager is not active, or memory ran out
};

// A request for a file:// URL path: sniffs the file (its first three bytes "FWS", any case, make a
// movie file request), appends the request at the end of the list and opens it.
UrlRequestStatus requestFile(UrlRequestManager& manager, PlayerInstance* instance, const char* urlPath,
                             std::uint16_t requestId);

}  // namespace zarp::animhost
