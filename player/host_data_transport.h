// The player's side of the host's data services for scripts: URL requests whose bytes come through
// the stream table, and shared-object requests answered through the reply table. It keeps every
// buffer the host writes into for as long as the host may write (a movie that goes away leaves its
// requests here, abandoned: their answers are dropped), charges what it holds to the player's budget,
// and turns each outcome into an answer the scripts take at their next step.
// Lives in the Player; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/display/host_data_port.h"
#include "player/host_services.h"
#include "player/memory_budget.h"
#include "player_interface/player_interface.h"

namespace player {

// Bytes held against a budget that may grow; released when it goes.
class GrowingCharge {
public:
    explicit GrowingCharge(MemoryBudget& budget) : budget_(&budget) {}
    GrowingCharge(GrowingCharge&& other) noexcept
        : budget_(other.budget_), bytes_(std::exchange(other.bytes_, 0)) {}
    GrowingCharge& operator=(GrowingCharge&&) = delete;
    ~GrowingCharge() { budget_->release(bytes_); }
    bool grow(std::size_t more) {
        if (!budget_->reserve(more)) return false;
        bytes_ += more;
        return true;
    }
    void shrink(std::size_t less) {
        less = less < bytes_ ? less : bytes_;
        budget_->release(less);
        bytes_ -= less;
    }
    void clear() { shrink(bytes_); }
    std::size_t bytes() const { return bytes_; }

private:
    MemoryBudget* budget_;
    std::size_t bytes_ = 0;
};

class HostDataTransport final : public HostDataPort {
public:
    // A URL answer holds at most this much, whatever the budget says.
    static constexpr std::size_t MAX_URL_BYTES = 16u << 20;
    // A stored object larger than this is taken as unreadable.
    static constexpr std::size_t MAX_STORED_BYTES = 1u << 20;
    static constexpr std::size_t STREAM_BUFFER_BYTES = 16384;

    // urlIds gives a request id for the URL table that no other request of the player holds.
    HostDataTransport(PlayerInstance& self, const HostServices& host, MemoryBudget& budget,
                      std::function<std::uint16_t()> urlIds);
    ~HostDataTransport() override;
    HostDataTransport(const HostDataTransport&) = delete;
    HostDataTransport& operator=(const HostDataTransport&) = delete;

    // HostDataPort
    std::optional<DataTicket> loadUrl(std::string_view url) override;
    LoadProgress progress(DataTicket ticket) const override;
    std::optional<DataTicket> loadStored(std::string_view location, std::string_view name) override;
    std::optional<DataTicket> store(std::string_view location, std::string_view name,
                                    std::span<const std::uint8_t> bytes) override;
    std::optional<DataTicket> removeStored(std::string_view location, std::string_view name) override;
    std::uint32_t storageLimit() override;
    std::vector<DataAnswer> takeAnswers() override;

    // The movie that asked is gone: what is under way finishes with the host, unanswered.
    void abandonAll();
    // The player is going: the host is told to forget every shared-object request.
    void cancelAll();

    // The host's calls for URL requests this transport made (ownsStream tells which).
    bool ownsStream(std::uint16_t requestId) const { return urls_.count(requestId) != 0; }
    StreamBuffer* streamOpen(std::uint16_t requestId, const HeaderBlock* header, std::int16_t* code);
    StreamBuffer* streamNextBuffer(std::uint16_t requestId, StreamBuffer* filled);
    void streamClose(std::uint16_t requestId, bool ok);
    void streamDeliverMovie(std::uint16_t requestId, const HeaderBlock* header, const void* buffer, std::int32_t size);
    // PersistentDataReply.
    void persistentReply(std::int32_t requestId, std::int32_t value, std::int32_t status);

private:
    struct UrlStream {
        explicit UrlStream(MemoryBudget& budget) : charge(budget) {}
        DataTicket ticket = 0;
        bool abandoned = false;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> storage;  // the buffer the host fills
        StreamBuffer buffer{};
        std::uint64_t announced = 0;
        GrowingCharge charge;
    };
    enum class StoredStage : std::uint8_t { Size, Read, Write };
    struct StoredRequest {
        explicit StoredRequest(MemoryBudget& budget) : charge(budget) {}
        DataTicket ticket = 0;
        StoredStage stage = StoredStage::Size;
        bool abandoned = false;
        std::string location, name;
        std::vector<std::uint8_t> buffer;  // a read's destination, written by the host
        int retries = 0;
        GrowingCharge charge;
    };

    DataTicket newTicket() { return nextTicket_++; }
    std::int32_t newPersistId();
    void answer(DataAnswer a);
    void fail(DataAnswer::Kind kind, DataTicket ticket);
    // Asks the host to read `size` bytes of the object; false when that cannot even be asked.
    bool startRead(std::int32_t id, StoredRequest& request, std::uint32_t size);

    PlayerInstance& self_;
    const HostServices& host_;
    MemoryBudget& budget_;
    std::function<std::uint16_t()> urlIds_;
    std::map<std::uint16_t, UrlStream> urls_;
    std::map<std::int32_t, StoredRequest> stored_;
    std::vector<DataAnswer> answers_;
    GrowingCharge answersCharge_;
    DataTicket nextTicket_ = 1;
    std::int32_t nextPersistId_ = 1;
};

}  // namespace player
