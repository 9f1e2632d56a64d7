#include "player/script/heap.h"

#include <algorithm>

#include "player/script/object.h"
#include "player/script/string_table.h"

namespace script {
namespace {

// Reservations from the account come in chunks so that most allocations do not call it.
constexpr std::size_t RESERVE_CHUNK = 16 * 1024;

}  // namespace

void Tracer::mark(const Value& v) {
    if (v.isString()) {
        mark(v.asString());
    } else if (v.isObject()) {
        mark(static_cast<Cell*>(v.asObject()));
    }
}

Heap::Heap(MemoryAccount* account) : account_(account), threshold_(MIN_COLLECTION_THRESHOLD) {}

Heap::~Heap() {
    // Cells may point at each other; none is traced during teardown, so order does not matter.
    while (first_) {
        Cell* next = first_->nextCell_;
        destroy(first_);
        first_ = next;
    }
    if (account_ && reserved_) account_->release(reserved_);
}

namespace {
constexpr std::size_t SLAB_BYTES = 16 * 1024;

// Under AddressSanitizer every cell is its own allocation, so a use after the sweep is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOL_CELLS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOL_CELLS = false;
#else
constexpr bool POOL_CELLS = true;
#endif
#else
constexpr bool POOL_CELLS = true;
#endif
}  // namespace

void* Heap::allocate(std::size_t size) {
    const std::size_t index = (size + SIZE_STEP - 1) / SIZE_STEP - 1;
    if (!POOL_CELLS || index >= POOLED_SIZES) return ::operator new(size);
    if (!freeLists_[index]) {
        // A new slab, cut into cells of this size and threaded onto the free list.
        const std::size_t cellSize = (index + 1) * SIZE_STEP;
        auto slab = std::make_unique<std::byte[]>(SLAB_BYTES);
        std::byte* base = slab.get();
        void* list = nullptr;
        for (std::size_t offset = SLAB_BYTES / cellSize * cellSize; offset >= cellSize; offset -= cellSize) {
            void* cell = base + offset - cellSize;
            *static_cast<void**>(cell) = list;
            list = cell;
        }
        freeLists_[index] = list;
        slabs_.push_back(std::move(slab));
    }
    void* cell = freeLists_[index];
    freeLists_[index] = *static_cast<void**>(cell);
    return cell;
}

void Heap::deallocate(void* memory, std::size_t size) {
    const std::size_t index = (size + SIZE_STEP - 1) / SIZE_STEP - 1;
    if (!POOL_CELLS || index >= POOLED_SIZES) {
        ::operator delete(memory);
        return;
    }
    *static_cast<void**>(memory) = freeLists_[index];
    freeLists_[index] = memory;
}

void Heap::destroy(Cell* cell) {
    const std::size_t size = cell->baseBytes_;
    cell->~Cell();
    deallocate(cell, size);
}

void Heap::chargeBytes(std::size_t bytes) {
    if (inUse_ + bytes > reserved_) {
        const std::size_t need = inUse_ + bytes - reserved_;
        const std::size_t chunk = std::max(need, RESERVE_CHUNK);
        if (account_) {
            if (!account_->reserve(chunk)) {
                if (chunk == need || !account_->reserve(need)) throw ScriptAbort{AbortReason::OutOfMemory};
                reserved_ += need;
            } else {
                reserved_ += chunk;
            }
        } else {
            reserved_ += chunk;
        }
    }
    inUse_ += bytes;
    sinceCollection_ += bytes;
}

void Heap::charge(std::size_t bytes) { chargeBytes(bytes); }

void Heap::require(std::size_t bytes) {
    if (inUse_ + bytes <= reserved_) return;
    if (!account_) {
        // Without an account the only limit is what the process can address sensibly.
        if (bytes > (std::size_t{1} << 31)) throw ScriptAbort{AbortReason::OutOfMemory};
        return;
    }
    const std::size_t need = inUse_ + bytes - reserved_;
    if (!account_->reserve(need)) throw ScriptAbort{AbortReason::OutOfMemory};
    account_->release(need);
}

void Heap::adopt(Cell* raw, std::size_t size) {
    const std::size_t bytes = size + raw->extraBytes();
    try {
        chargeBytes(bytes);
    } catch (...) {
        raw->~Cell();
        deallocate(raw, size);
        throw;
    }
    raw->baseBytes_ = static_cast<std::uint32_t>(size);
    raw->nextCell_ = first_;
    first_ = raw;
    ++cells_;
}

void Heap::removeRootSource(RootSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Heap::collect() {
    Tracer tracer;
    for (RootSource* source : sources_) source->traceRoots(tracer);
    for (Value* v : rootedValues_) tracer.mark(*v);
    for (Cell** c : rootedCells_) tracer.mark(*c);
    for (const std::vector<Value>* values : rootedVectors_) tracer.markAll(*values);
    while (!tracer.pending_.empty()) {
        Cell* cell = tracer.pending_.back();
        tracer.pending_.pop_back();
        cell->trace(tracer);
    }

    // Survivors are counted anew: their buffers may have grown since they were made.
    std::size_t live = 0;
    Cell** link = &first_;
    while (Cell* cell = *link) {
        if (cell->marked_) {
            cell->marked_ = false;
            live += cell->baseBytes_ + cell->extraBytes();
            link = &cell->nextCell_;
        } else {
            *link = cell->nextCell_;
            if (sweepHook_) sweepHook_(sweepContext_, cell);
            destroy(cell);
            --cells_;
        }
    }
    inUse_ = live;
    sinceCollection_ = 0;
    threshold_ = std::max(MIN_COLLECTION_THRESHOLD, live);
    ++collections_;
    // What stays reserved depends only on what survived: whole chunks around it.
    const std::size_t keep = (inUse_ / RESERVE_CHUNK + 1) * RESERVE_CHUNK;
    if (account_ && reserved_ > keep) {
        account_->release(reserved_ - keep);
        reserved_ = keep;
    } else if (account_ && reserved_ < keep && account_->reserve(keep - reserved_)) {
        reserved_ = keep;
    }
}

}  // namespace script
