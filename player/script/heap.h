// The script heap: every string, object, scope and closure of one engine, freed by a tracing
// mark-and-sweep collector (cycles included) and charged against the player's memory.
//
// Collection runs only where the engine asks for it (collectGarbage), which the interpreter does at
// safe points: backward branches, function entries and between top-level blocks. Everything that
// must survive a collection is reachable from the engine's roots (global object, operand stack,
// frames, decoded blocks, the host's roots) or from a Rooted / RootedValues holder. A native
// built-in that keeps a heap reference in a C++ local across a call that can run script (a call,
// a conversion of an object, a getter) roots it first.
//
// One heap is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "player/script/value.h"

namespace script {

class Heap;
class Tracer;

// Where the heap's bytes are charged (the player's memory budget). Reservations come in chunks.
class MemoryAccount {
public:
    virtual ~MemoryAccount() = default;
    virtual bool reserve(std::size_t bytes) = 0;
    virtual void release(std::size_t bytes) = 0;
};

// Why a top-level block stopped before its end. Carried by ScriptAbort through the engine (never
// out of it) and reported to the host.
enum class AbortReason : std::uint8_t { None, OutOfMemory, RecursionLimit, Timeout, StackOverflow };

struct ScriptAbort {
    AbortReason reason;
};

class Cell {
public:
    Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    virtual ~Cell() = default;
    // Marks every cell this one refers to.
    virtual void trace(Tracer&) {}
    // Bytes held outside the object itself (buffers, tables), for the memory account.
    virtual std::size_t extraBytes() const { return 0; }

protected:
    bool isStringCell_ = false;  // lets the sweep tell interned strings apart without RTTI

private:
    friend class Heap;
    friend class Tracer;
    friend class StringTable;
    Cell* nextCell_ = nullptr;
    std::uint32_t baseBytes_ = 0;  // sizeof the cell; its buffers are asked for at each count
    bool marked_ = false;
};

class Tracer {
public:
    void mark(Cell* cell) {
        if (cell && !cell->marked_) {
            cell->marked_ = true;
            pending_.push_back(cell);
        }
    }
    void mark(const Value& v);
    template <typename Range>
    void markAll(const Range& values) {
        for (const auto& v : values) mark(v);
    }

private:
    friend class Heap;
    std::vector<Cell*> pending_;
};

// Something that holds roots (the engine, a display bridge): asked to mark them at each collection.
class RootSource {
public:
    virtual ~RootSource() = default;
    virtual void traceRoots(Tracer&) = 0;
};

class Heap {
public:
    // A collection is wanted once this much was allocated since the last one (or as much as
    // survived it, when that is more).
    static constexpr std::size_t MIN_COLLECTION_THRESHOLD = 256 * 1024;

    // account: null means unlimited (tests).
    explicit Heap(MemoryAccount* account = nullptr);
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Makes a cell owned by the heap. Throws ScriptAbort{OutOfMemory} when the account refuses.
    template <typename T, typename... Args>
    T* make(Args&&... args) {
        void* memory = allocate(sizeof(T));
        T* cell = nullptr;
        try {
            cell = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            deallocate(memory, sizeof(T));
            throw;
        }
        adopt(cell, sizeof(T));
        return cell;
    }

    // Charges bytes a cell grew by (a longer array, more properties). Throws ScriptAbort on refusal.
    void charge(std::size_t bytes);
    // Throws ScriptAbort{OutOfMemory} unless `bytes` more could still be charged (checked before
    // building a large temporary, such as the text of a join).
    void require(std::size_t bytes);

    // True once enough was allocated since the last collection that the next safe point should collect.
    bool wantsCollection() const { return sinceCollection_ >= threshold_; }
    void collect();

    void addRootSource(RootSource* source) { sources_.push_back(source); }
    void removeRootSource(RootSource* source);

    std::size_t bytesInUse() const { return inUse_; }
    std::size_t cellCount() const { return cells_; }
    std::size_t collections() const { return collections_; }

    // Called for every dead cell before it is freed, so tables of weak references (interned
    // strings) can drop it.
    using SweepHook = void (*)(void* context, Cell* dying);
    void setSweepHook(SweepHook hook, void* context) {
        sweepHook_ = hook;
        sweepContext_ = context;
    }

private:
    template <typename>
    friend class Rooted;
    friend class RootedValues;

    void adopt(Cell* cell, std::size_t size);
    void chargeBytes(std::size_t bytes);
    // Cells come from free lists by size (most are a few dozen bytes and die young).
    void* allocate(std::size_t size);
    void deallocate(void* memory, std::size_t size);
    void destroy(Cell* cell);

    MemoryAccount* account_;
    std::size_t reserved_ = 0;  // bytes reserved from the account
    std::size_t inUse_ = 0;     // bytes charged to live and not yet swept cells
    std::size_t sinceCollection_ = 0;
    std::size_t threshold_;
    std::size_t cells_ = 0;
    std::size_t collections_ = 0;
    Cell* first_ = nullptr;
    std::vector<RootSource*> sources_;
    std::vector<Value*> rootedValues_;
    std::vector<Cell**> rootedCells_;
    std::vector<const std::vector<Value>*> rootedVectors_;
    SweepHook sweepHook_ = nullptr;
    void* sweepContext_ = nullptr;
    static constexpr std::size_t SIZE_STEP = 16;
    static constexpr std::size_t POOLED_SIZES = 16;  // cells up to 256 bytes
    std::array<void*, POOLED_SIZES> freeLists_{};
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
};

// Keeps one value or cell pointer alive while it is in scope. Strictly nested (stack order).
template <typename T>
class Rooted {
public:
    Rooted(Heap& heap, T value) : heap_(heap), value_(value) { push(); }
    ~Rooted() { pop(); }
    Rooted(const Rooted&) = delete;
    Rooted& operator=(const Rooted&) = delete;
    T& get() { return value_; }
    const T& get() const { return value_; }
    operator T() const { return value_; }
    Rooted& operator=(T value) {
        value_ = value;
        return *this;
    }
    T operator->() const { return value_; }

private:
    void push();
    void pop();
    Heap& heap_;
    T value_;
};

template <>
inline void Rooted<Value>::push() { heap_.rootedValues_.push_back(&value_); }
template <>
inline void Rooted<Value>::pop() { heap_.rootedValues_.pop_back(); }
template <typename T>
inline void Rooted<T>::push() {
    heap_.rootedCells_.push_back(reinterpret_cast<Cell**>(&value_));
}
template <typename T>
inline void Rooted<T>::pop() {
    heap_.rootedCells_.pop_back();
}

// A vector of values that stays alive while in scope (temporaries of sort, concat, apply).
class RootedValues {
public:
    explicit RootedValues(Heap& heap) : heap_(heap) { heap_.rootedVectors_.push_back(&values); }
    ~RootedValues() { heap_.rootedVectors_.pop_back(); }
    RootedValues(const RootedValues&) = delete;
    RootedValues& operator=(const RootedValues&) = delete;
    std::vector<Value> values;

private:
    Heap& heap_;
};

}  // namespace script
