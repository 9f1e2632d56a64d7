/*
 * Stores the properties of script objects and the elements of arrays, and marks what they refer to
 * for the heap. Named access runs through findOwnAny, which scans the slots or uses a hash index;
 * put appends a slot when it finds no match, and remove empties one. The index and the
 * olderSameFold links both hold slot numbers, so code that moves slots must rebuild them together.
 * Array elements are split between a dense vector and a map of far indexes beyond its end.
 */
#include "player/script/object.h"

#include <algorithm>

#include "player/script/action_decoder.h"

namespace script {
namespace {

// An object with more own properties than this gets a hash index.
constexpr std::size_t INDEX_FROM = 12;
// A write this far past the dense elements goes to the far map instead of growing them.
constexpr std::uint32_t MAX_DENSE_GAP = 4096;

}  // namespace

// ---- arrays ----

Value ArrayState::get(std::uint32_t index) const {
    if (index < dense_.size()) {
        const Value& v = dense_[index];
        return v.isHole() ? Value() : v;
    }
    if (!far_.empty()) {
        if (auto it = far_.find(index); it != far_.end()) return it->second;
    }
    return Value();
}

// Unlike get, this tells an element that holds undefined from a missing one, since a hole counts
// as absent.
bool ArrayState::has(std::uint32_t index) const {
    if (index < dense_.size()) return !dense_[index].isHole();
    return far_.count(index) != 0;
}

void ArrayState::set(Heap& heap, std::uint32_t index, const Value& v) {
    // A hole stored as a value would make the element look absent, so it becomes undefined.
    const Value stored = v.isHole() ? Value() : v;
    if (index < dense_.size()) {
        dense_[index] = stored;
    } else if (index - dense_.size() <= MAX_DENSE_GAP || index < 2 * dense_.size()) {
        // With 10000 dense elements, index 15000 is more than 4096 past the end but below 20000,
        // so it still grows the vector; index 25000 goes to the far map. The subtraction cannot
        // wrap, because index is at least dense_.size() here.
        const std::size_t oldCapacity = dense_.capacity();
        dense_.resize(index, Value::hole());
        dense_.push_back(stored);
        // The vector may take more room than asked, so the charge is for the capacity really
        // gained.
        if (dense_.capacity() > oldCapacity) heap.charge((dense_.capacity() - oldCapacity) * sizeof(Value));
        // Far elements the dense part has reached move into it.
        while (!far_.empty() && far_.begin()->first <= dense_.size()) {
            auto it = far_.begin();
            if (it->first == dense_.size()) {
                dense_.push_back(it->second);
            } else {
                dense_[it->first] = it->second;
            }
            far_.erase(it);
        }
    } else {
        // The same estimate per far entry as in extraBytes.
        heap.charge(64);
        far_[index] = stored;
    }
    if (index >= length_) length_ = index + 1;
}

void ArrayState::remove(std::uint32_t index) {
    if (index < dense_.size()) {
        // Only removing the last element shortens the vector. Elsewhere a hole is left so that
        // later elements keep their indexes; length_ stays as it was in both cases.
        if (index + 1 == dense_.size()) {
            dense_.pop_back();
        } else {
            dense_[index] = Value::hole();
        }
    } else {
        far_.erase(index);
    }
}

void ArrayState::setLength(Heap&, std::uint32_t length) {
    // Raising the length from 3 to 1000 creates no elements and changes only length_.
    if (length < dense_.size()) dense_.resize(length);
    far_.erase(far_.lower_bound(length), far_.end());
    length_ = length;
}

std::vector<std::uint32_t> ArrayState::presentIndexesDescending() const {
    std::vector<std::uint32_t> out;
    // Far indexes lie past the dense ones, so this order needs no sorting: dense 0 and 2 with far
    // 9000 give 9000, 2, 0.
    for (auto it = far_.rbegin(); it != far_.rend(); ++it) out.push_back(it->first);
    for (std::size_t i = dense_.size(); i-- > 0;) {
        if (!dense_[i].isHole()) out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

void ArrayState::trace(Tracer& t) {
    t.markAll(dense_);
    for (const auto& [index, v] : far_) t.mark(v);
}

std::size_t ArrayState::extraBytes() const { return dense_.capacity() * sizeof(Value) + far_.size() * 64; }

// ---- other states ----

void FunctionState::trace(Tracer& t) {
    t.mark(scope);
    if (code) code->trace(t);
    if (pool) pool->trace(t);
}

void ClipState::trace(Tracer& t) { t.mark(scope); }

void ActivationState::trace(Tracer& t) {
    t.mark(function);
    t.mark(caller);
    t.mark(home);
    t.mark(self);
    t.markAll(args);
    t.mark(arguments);
    t.mark(superRef);
}

void SuperState::trace(Tracer& t) {
    t.mark(proto);
    t.mark(ctor);
    t.mark(self);
}

// ---- properties ----

Property* Object::findOwnAny(const String* name, bool caseless) {
    if (index_) {
        auto it = index_->find(name->folded());
        if (it == index_->end()) return nullptr;
        // An exact lookup of "foo" may meet a newer "Foo" first and must follow the links to older
        // slots.
        for (std::int32_t slot = it->second; slot >= 0; slot = props_[static_cast<std::size_t>(slot)].olderSameFold) {
            Property& p = props_[static_cast<std::size_t>(slot)];
            if (p.name && (caseless || p.name == name)) return &p;
        }
        return nullptr;
    }
    if (caseless) {
        const String* folded = name->folded();
        // Scanning from the newest slot makes the latest of several names with the same fold win,
        // as it does through the index.
        for (std::size_t i = props_.size(); i-- > 0;) {
            if (props_[i].name && props_[i].name->folded() == folded) return &props_[i];
        }
    } else {
        for (std::size_t i = props_.size(); i-- > 0;) {
            if (props_[i].name == name) return &props_[i];
        }
    }
    return nullptr;
}

Property* Object::findOwn(const String* name, int version) {
    Property* p = findOwnAny(name, version < 7);
    if (p && !visibleTo(p->attrs, version)) return nullptr;
    return p;
}

Property& Object::put(Heap& heap, String* name, const Value& v, std::uint32_t attrs) {
    // The match is exact for every version, so putting "Foo" beside "foo" adds a second slot. An
    // overwrite keeps its place in the creation order and does not check ReadOnly.
    if (Property* existing = findOwnAny(name, false)) {
        existing->value = v;
        existing->getter = existing->setter = nullptr;
        existing->attrs = attrs;
        return *existing;
    }
    if (props_.size() == props_.capacity()) {
        // Growth past the slots inside the object is charged as it happens.
        heap.charge(props_.capacity() * 2 * sizeof(Property));
        props_.reserve(props_.capacity() * 2);
    }
    Property p;
    p.name = name;
    p.value = v;
    p.attrs = attrs;
    const auto slot = static_cast<std::int32_t>(props_.size());
    if (index_) {
        auto [it, inserted] = index_->try_emplace(name->folded(), slot);
        if (!inserted) {
            p.olderSameFold = it->second;
            it->second = slot;
        }
        props_.push_back(p);
    } else {
        props_.push_back(p);
        // Deleted slots count too; the 13th slot builds the index.
        if (props_.size() > INDEX_FROM) rebuildIndex();
    }
    // The reference points into slot storage, so a later put that grows the list or a remove that
    // compacts it makes it stale.
    return props_.back();
}

bool Object::remove(const String* name, int version) {
    Property* p = findOwn(name, version);
    if (!p || (p->attrs & attr::DontDelete)) return false;
    const std::size_t slot = static_cast<std::size_t>(p - props_.data());
    // Unlinking must precede the clearing of the slot, as it needs its name and link. In a chain
    // 9, 5, 2, removing 9 points the index at 5, while removing 5 links 9 to 2.
    if (index_) {
        auto it = index_->find(p->name->folded());
        if (it != index_->end()) {
            if (it->second == static_cast<std::int32_t>(slot)) {
                if (p->olderSameFold >= 0) {
                    it->second = p->olderSameFold;
                } else {
                    index_->erase(it);
                }
            } else {
                for (std::int32_t s = it->second; s >= 0;) {
                    Property& q = props_[static_cast<std::size_t>(s)];
                    if (q.olderSameFold == static_cast<std::int32_t>(slot)) {
                        q.olderSameFold = p->olderSameFold;
                        break;
                    }
                    s = q.olderSameFold;
                }
            }
        }
    }
    *p = Property{};
    ++deleted_;
    // Dropping the last slot moves no other. An emptied slot elsewhere stays until more than 8 are
    // empty and they exceed half: with 17 slots, the ninth triggers compaction.
    if (slot + 1 == props_.size()) {
        props_.pop_back();
        --deleted_;
    } else if (deleted_ > 8 && deleted_ * 2 > props_.size()) {
        compact();
    }
    return true;
}

void Object::compact() {
    props_.compact();
    deleted_ = 0;
    if (index_ || props_.size() > INDEX_FROM) {
        rebuildIndex();
    } else {
        index_.reset();
    }
}

void Object::rebuildIndex() {
    index_ = std::make_unique<std::unordered_map<const String*, std::int32_t>>();
    // Going from oldest to newest leaves the newest slot in the index, linked to the one it
    // displaced.
    for (std::size_t i = 0; i < props_.size(); ++i) {
        Property& p = props_[i];
        p.olderSameFold = -1;
        if (!p.name) continue;
        auto [it, inserted] = index_->try_emplace(p.name->folded(), static_cast<std::int32_t>(i));
        if (!inserted) {
            p.olderSameFold = it->second;
            it->second = static_cast<std::int32_t>(i);
        }
    }
}

std::vector<Watchpoint>& Object::watchpointsForWrite() {
    // Extras is shared, so after this call interfaces() gives an empty list instead of null.
    if (!extras_) extras_ = std::make_unique<Extras>();
    return extras_->watches;
}

void Object::setInterfaces(std::vector<Object*> list) {
    if (!extras_) extras_ = std::make_unique<Extras>();
    extras_->interfaces = std::move(list);
}

void Object::trace(Tracer& t) {
    t.mark(proto_);
    for (const Property& p : props_) {
        if (!p.name) continue;
        t.mark(p.name);
        t.mark(p.value);
        t.mark(p.getter);
        t.mark(p.setter);
    }
    if (state_) state_->trace(t);
    if (extras_) {
        for (const Watchpoint& w : extras_->watches) {
            t.mark(w.name);
            t.mark(w.callback);
            t.mark(w.userData);
        }
        for (Object* o : extras_->interfaces) t.mark(o);
    }
}

std::size_t Object::extraBytes() const {
    std::size_t bytes = props_.heapBytes();
    // The 32 bytes per entry are an estimate, not a measured size.
    if (index_) bytes += index_->size() * 32;
    if (state_) bytes += state_->extraBytes() + 32;
    if (extras_) bytes += sizeof(Extras) + extras_->watches.size() * sizeof(Watchpoint);
    return bytes;
}

}  // namespace script
