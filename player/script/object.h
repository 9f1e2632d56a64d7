// Script objects: named properties with attribute bits, a prototype link, and for built-in kinds a
// hidden state (array elements, a function's code, a date's time value, a clip handle ...).
//
// Properties are kept in creation order; a lookup compares interned name pointers (or their
// lowercase twins for the case-insensitive names of version 4-6 code), through a hash index once
// an object has many properties. Nothing here runs script: getters, setters and watchpoints are
// the engine's business (engine.h); this file only stores them.
#pragma once

#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/script/heap.h"
#include "player/script/string_table.h"
#include "player/script/value.h"

namespace script {

class Scope;
struct FunctionCode;
struct ConstantPool;
class Engine;

namespace attr {
inline constexpr std::uint32_t DontEnum = 1;
inline constexpr std::uint32_t DontDelete = 2;
inline constexpr std::uint32_t ReadOnly = 4;
// Hidden from code of older movies (ASSetPropFlags' version bits).
inline constexpr std::uint32_t OnlyV6 = 0x80;
inline constexpr std::uint32_t OnlyV7 = 0x400;
inline constexpr std::uint32_t OnlyV8 = 0x1000;
// What built-in members get.
inline constexpr std::uint32_t Hidden = DontEnum;
inline constexpr std::uint32_t Constant = DontEnum | DontDelete | ReadOnly;
}  // namespace attr

// Whether a property with these attributes exists for code of this movie version.
inline bool visibleTo(std::uint32_t attrs, int version) {
    if ((attrs & attr::OnlyV8) && version < 8) return false;
    if ((attrs & attr::OnlyV7) && version < 7) return false;
    if ((attrs & attr::OnlyV6) && version < 6) return false;
    return true;
}

struct Property {
    String* name = nullptr;  // interned; null for a deleted slot
    Value value;
    Object* getter = nullptr;  // non-null: an addProperty pair; `value` is unused
    Object* setter = nullptr;
    std::uint32_t attrs = 0;
    std::int32_t olderSameFold = -1;  // the next older slot whose name folds to the same text
    bool isAccessor() const { return getter != nullptr; }
};

// An object's properties in creation order: three live inside the object (most objects have few,
// and a call's locals or a small record then cost no allocation), more on the C++ heap.
class PropertyList {
public:
    PropertyList() = default;
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    Property& operator[](std::size_t i) { return data_[i]; }
    const Property& operator[](std::size_t i) const { return data_[i]; }
    Property* data() { return data_; }
    Property& back() { return data_[size_ - 1]; }
    Property* begin() { return data_; }
    Property* end() { return data_ + size_; }
    const Property* begin() const { return data_; }
    const Property* end() const { return data_ + size_; }
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        auto grown = std::make_unique<Property[]>(n);
        std::copy(data_, data_ + size_, grown.get());
        heap_ = std::move(grown);
        data_ = heap_.get();
        capacity_ = n;
    }
    void push_back(const Property& p) {
        if (size_ == capacity_) reserve(capacity_ * 2);
        data_[size_++] = p;
    }
    void pop_back() { --size_; }
    // Drops the deleted slots (null names), keeping the order of the rest.
    void compact() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            if (data_[i].name) data_[kept++] = data_[i];
        }
        size_ = kept;
    }
    // Bytes held outside the object.
    std::size_t heapBytes() const { return heap_ ? capacity_ * sizeof(Property) : 0; }

private:
    static constexpr std::size_t INLINE = 3;
    Property inline_[INLINE];
    std::unique_ptr<Property[]> heap_;
    Property* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = INLINE;
};

enum class ObjectKind : std::uint8_t {
    Plain,
    Array,
    Function,
    BooleanWrapper,
    NumberWrapper,
    StringWrapper,
    Date,
    Clip,        // a movie clip (timeline), bound to the display through ClipHost
    Super,       // the `super` reference of a call
    Activation,  // the locals of one function call
    Other,       // native kinds added by other parts of the player (their state says which)
};

// Hidden state of a built-in kind.
class ObjectState {
public:
    virtual ~ObjectState() = default;
    virtual void trace(Tracer&) {}
    virtual std::size_t extraBytes() const { return 0; }
};

// Array elements: dense from index 0, plus far-away indexes kept apart so that `a[1e9] = 1` or
// `a.length = 1e9` costs nothing. Holes read as undefined and are not enumerated.
class ArrayState final : public ObjectState {
public:
    std::uint32_t length() const { return length_; }
    Value get(std::uint32_t index) const;
    bool has(std::uint32_t index) const;
    // Charges the heap for growth; throws ScriptAbort when it is refused.
    void set(Heap& heap, std::uint32_t index, const Value& v);
    void remove(std::uint32_t index);
    void setLength(Heap& heap, std::uint32_t length);
    void push(Heap& heap, const Value& v) { set(heap, length_, v); }
    // Present indexes, highest first (the enumeration order of an array's elements).
    std::vector<std::uint32_t> presentIndexesDescending() const;
    // Dense storage, for the tight paths of the interpreter; indexes below denseSize() only.
    std::size_t denseSize() const { return dense_.size(); }
    Value* denseData() { return dense_.data(); }

    void trace(Tracer& t) override;
    std::size_t extraBytes() const override;

private:
    std::vector<Value> dense_;
    std::map<std::uint32_t, Value> far_;
    std::uint32_t length_ = 0;
};

// What `new`, `super()` and a call tell a native function.
enum class CallKind : std::uint8_t { Call, Construct, Super };

struct CallArgs;
using NativeFn = Value (*)(Engine& engine, CallArgs& call);

class FunctionState final : public ObjectState {
public:
    NativeFn native = nullptr;                  // a built-in, or:
    std::shared_ptr<const FunctionCode> code;   // a script function's decoded body
    Scope* scope = nullptr;                     // the chain it closes over
    std::shared_ptr<const ConstantPool> pool;   // the pool in effect where it was defined
    int version = 0;                            // movie version of its code
    bool namesArguments = true;                 // its code may read `arguments` / `super`
    bool namesSuper = true;
    void trace(Tracer& t) override;
};

class PrimitiveState final : public ObjectState {
public:
    explicit PrimitiveState(Value v) : value(v) {}
    Value value;  // the wrapped boolean, number or string
    void trace(Tracer& t) override { t.mark(value); }
};

class DateState final : public ObjectState {
public:
    double time = 0;  // ms since 1970 UTC; NaN for an invalid date
};

// A movie clip's tie to the display: an opaque handle the ClipHost understands.
class ClipState final : public ObjectState {
public:
    void* handle = nullptr;  // null once the clip has left the display
    Scope* scope = nullptr;  // [clip, _global], made once for the clip's top-level blocks
    // Instance names from the level root, kept when the clip leaves the display: every later use
    // of the reference looks the clip up again by them (ClipHost::resolveRemoved).
    std::vector<std::u16string> removedPath;
    void trace(Tracer& t) override;
};

class SuperState final : public ObjectState {
public:
    Object* proto = nullptr;  // where super.m is looked up
    Object* ctor = nullptr;   // what super() calls
    Value self;               // `this` of the call that made it
    void trace(Tracer& t) override;
};

// The locals every call has without storing them: `arguments` and `super` are made only when the
// function's code names them, from what the call keeps here.
class ActivationState final : public ObjectState {
public:
    Object* function = nullptr;
    Object* caller = nullptr;
    Object* home = nullptr;
    Value self;
    std::vector<Value> args;  // the actual arguments, for `arguments`
    Object* arguments = nullptr;
    Object* superRef = nullptr;
    bool hasArguments = false;  // the name `arguments` is a local of this call
    bool hasSuper = false;
    void trace(Tracer& t) override;
    std::size_t extraBytes() const override { return args.capacity() * sizeof(Value); }
};

struct Watchpoint {
    String* name;
    Object* callback;
    Value userData;
    bool running = false;
};

class Object : public Cell {
public:
    explicit Object(Object* proto, ObjectKind kind = ObjectKind::Plain) : proto_(proto), kind_(kind) {}

    ObjectKind kind() const { return kind_; }
    // Turns this object into a built-in kind (a native constructor called through super()).
    void becomeKind(ObjectKind kind, std::unique_ptr<ObjectState> state) {
        kind_ = kind;
        state_ = std::move(state);
    }
    Object* proto() const { return proto_; }
    void setProto(Object* proto) { proto_ = proto; }

    ObjectState* state() const { return state_.get(); }
    ArrayState* array() const { return kind_ == ObjectKind::Array ? static_cast<ArrayState*>(state_.get()) : nullptr; }
    FunctionState* function() const {
        return kind_ == ObjectKind::Function ? static_cast<FunctionState*>(state_.get()) : nullptr;
    }
    bool isFunction() const { return kind_ == ObjectKind::Function; }
    bool isClip() const { return kind_ == ObjectKind::Clip; }
    template <typename State>
    State* stateAs() const {
        return dynamic_cast<State*>(state_.get());
    }

    // Own property by interned name, for code of `version` (case-insensitive before 7, and
    // hidden version bits honoured); null when absent.
    Property* findOwn(const String* name, int version);
    // Own property whatever the version bits say (exact or folded by `caseless`).
    Property* findOwnAny(const String* name, bool caseless);
    // Creates or overwrites an own property's value and attributes, with no setter or watch.
    Property& put(Heap& heap, String* name, const Value& v, std::uint32_t attrs = 0);
    // Removes an own property unless DontDelete; false when absent or protected.
    bool remove(const String* name, int version);
    // Own properties, newest first (the enumeration order), deleted slots skipped.
    template <typename Fn>
    void forEachOwnNewestFirst(Fn&& fn) {
        for (std::size_t i = props_.size(); i-- > 0;) {
            if (props_[i].name) fn(props_[i]);
        }
    }
    std::size_t ownCount() const { return props_.size() - deleted_; }

    // Watchpoints and interfaces are rare, so they live apart.
    std::vector<Watchpoint>* watchpoints() { return extras_ ? &extras_->watches : nullptr; }
    std::vector<Watchpoint>& watchpointsForWrite();
    const std::vector<Object*>* interfaces() const { return extras_ ? &extras_->interfaces : nullptr; }
    void setInterfaces(std::vector<Object*> list);

    void trace(Tracer& t) override;
    std::size_t extraBytes() const override;

private:
    void rebuildIndex();
    void compact();

    struct Extras {
        std::vector<Watchpoint> watches;
        std::vector<Object*> interfaces;
    };

    Object* proto_;
    ObjectKind kind_;
    PropertyList props_;
    std::size_t deleted_ = 0;
    std::unique_ptr<std::unordered_map<const String*, std::int32_t>> index_;  // folded name -> newest slot
    std::unique_ptr<ObjectState> state_;
    std::unique_ptr<Extras> extras_;
};

// One link of a scope chain: an object whose properties are variables, and the rest of the chain.
class Scope final : public Cell {
public:
    Scope(Object* object, Scope* next) : object(object), next(next) {}
    Object* const object;
    Scope* const next;
    void trace(Tracer& t) override {
        t.mark(object);
        t.mark(next);
    }
};

}  // namespace script
