// One action block as a movie would hand it to the script engine: the first byte picks the movie
// version (4 to 8), the rest is the block. It runs under tight limits (time, recursion, a few MiB of
// memory) on a plain timeline object; then a second block must still run, and once the engine is gone
// every byte it reserved must be back.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "player/script/engine.h"

namespace {

constexpr std::size_t kMemoryLimit = 8u << 20;
constexpr std::size_t kFullMargin = 256u << 10;

class FuzzAccount final : public script::MemoryAccount {
public:
    bool reserve(std::size_t bytes) override {
        if (bytes > kMemoryLimit - used_) return false;
        used_ += bytes;
        return true;
    }
    void release(std::size_t bytes) override {
        if (bytes > used_) std::abort();  // more given back than was reserved
        used_ -= bytes;
    }
    std::size_t used() const { return used_; }

private:
    std::size_t used_ = 0;
};

// push "second"; trace
constexpr std::uint8_t kSecondBlock[] = {0x96, 0x08, 0x00, 0x00, 's', 'e', 'c', 'o', 'n', 'd', 0x00, 0x26, 0x00};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // 4 ... 8 stand for themselves, so a seed's first byte reads as its version.
    const int version = data[0] >= 4 && data[0] <= 8 ? data[0] : 4 + data[0] % 5;
    const std::vector<std::uint8_t> block(data + 1, data + size);
    FuzzAccount account;
    {
        script::Engine engine(&account);
        engine.setLimits(64, 0.05);
        bool secondTraced = false;
        engine.setTraceHandler([&](std::u16string_view line) { secondTraced = line == u"second"; });
        script::Object* timeline = engine.newObject();
        engine.addRoot(timeline);
        engine.runBlock(block, {version, timeline, timeline});
        engine.collectGarbage();
        secondTraced = false;
        const script::RunResult second = engine.runBlock(kSecondBlock, {version, timeline, timeline});
        // Whatever the first block did, a plain trace must still run, unless what it left alive
        // really fills the memory.
        const bool full = second.aborted == script::AbortReason::OutOfMemory &&
                          engine.heap().bytesInUse() + kFullMargin > kMemoryLimit;
        if (!full && (!second.ok() || !secondTraced)) std::abort();
        engine.collectGarbage();
    }
    if (account.used() != 0) std::abort();
    return 0;
}
