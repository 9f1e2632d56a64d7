// Reading and writing members: prototype chains (bounded, so scripted cycles end), getters and
// setters, watchpoints, __resolve, array elements and length, the built-in properties and children
// of clips, and the prototypes of primitives. Also for..in order and instanceof.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script {
namespace {

// Prototype chains longer than this are cut, as if they ended there.
constexpr int MAX_CHAIN = 256;

// The clip properties GetProperty numbers, by name.
constexpr const char16_t* CLIP_PROPERTIES[] = {
    u"_x",           u"_y",          u"_xscale",     u"_yscale",   u"_currentframe", u"_totalframes",
    u"_alpha",       u"_visible",    u"_width",      u"_height",   u"_rotation",     u"_target",
    u"_framesloaded", u"_name",      u"_droptarget", u"_url",      u"_highquality",  u"_focusrect",
    u"_soundbuftime", u"_quality",   u"_xmouse",     u"_ymouse",
};

// Lowers only A to Z (65 becomes 97); every other character comes back unchanged, so accented
// letters never match by case.
int asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

// The GetProperty index of a built-in clip property name, or -1.
int clipPropertyIndex(const String* name, bool caseless) {
    const std::u16string& text = name->text();
    // Every name in the table starts with an underscore and is at least two characters long, so
    // ordinary member names leave here before the loop.
    if (text.size() < 2 || text[0] != u'_') return -1;
    for (int i = 0; i < static_cast<int>(std::size(CLIP_PROPERTIES)); ++i) {
        std::u16string_view p = CLIP_PROPERTIES[i];
        if (p.size() != text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < p.size() && same; ++k) {
            // Only the name asked for is lowered, because the table is already in lower case. "_X"
            // gives 0 when caseless and -1 when not.
            same = caseless ? asciiLower(text[k]) == p[k] : text[k] == p[k];
        }
        if (same) return i;
    }
    return -1;
}

// Compares pointers, not text: two String objects with equal text match only if they are the same
// object or, when caseless, share one folded form. Names built at run time must therefore be
// interned first.
bool sameName(const String* a, const String* b, bool caseless) {
    return a == b || (caseless && a->folded() == b->folded());
}

// An array element's index for a name: the canonical index, or before version 7 any name that
// reads as a whole number (" 6" names element 6 there).
std::int64_t elementIndex(const String* name, int version) {
    if (name->arrayIndex() >= 0 || version >= 7) return name->arrayIndex();
    // Method and property names ("push", "length") are never numbers: skip the parse for them.
    const std::u16string& text = name->text();
    // The range 'A' to 'z' also takes in the punctuation between the two alphabets, the underscore
    // among it; '$' lies outside the range and needs its own test.
    if (text.empty() || (text[0] >= u'A' && text[0] <= u'z') || text[0] == u'$') return -1;
    const double n = parseNumber(text, version);
    // NaN fails the first comparison, and "1.5" fails the last. The top index is 4294967294, so
    // that index plus one still fits a 32-bit length.
    if (n >= 0 && n < 4294967295.0 && n == std::floor(n)) return static_cast<std::int64_t>(n);
    return -1;
}

}  // namespace

// Looks at the object itself and then at most 256 prototypes. The result points at the holder's
// own property, not a copy. `holder`, if given, is set on both outcomes: the object that has the
// property, or null when nothing was found.
Property* Engine::findProperty(Object* obj, const String* name, Object** holder) {
    const int v = version();
    int links = 0;
    for (Object* o = obj; o && links <= MAX_CHAIN; o = o->proto(), ++links) {
        if (Property* p = o->findOwn(name, v)) {
            if (holder) *holder = o;
            return p;
        }
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

Value Engine::getMember(const Value& obj, String* name) { return getMemberImpl(obj, name, obj, 0); }

// `self` is what getters receive as `this`. It differs from `objValue` when a lookup through a
// Super object starts at a prototype but must still act on the instance. Special names and object
// kinds are tried first, then the prototype chain, then __resolve.
Value Engine::getMemberImpl(const Value& objValue, String* name, const Value& self, int depth) {
    const int v = version();
    const bool caseless = v < 7;
    Object* o = nullptr;
    switch (objValue.type()) {
    case Type::Undefined:
    case Type::Null:
        return Value();
    case Type::Boolean:
        o = protos_.boolean;
        break;
    case Type::Number:
        o = protos_.number;
        break;
    case Type::String:
        // Answered before the prototype is consulted, so nothing put on the string prototype can
        // replace a string's length.
        if (sameName(name, names_.length, caseless)) {
            return Value::number(static_cast<double>(objValue.asString()->length()));
        }
        o = protos_.string;
        break;
    case Type::Object:
        o = objValue.asObject();
        break;
    }
    if (!o) return Value();

    if (objValue.isObject()) {
        if (sameName(name, names_.proto, caseless)) return Value::object(o->proto());
        switch (o->kind()) {
        case ObjectKind::Array: {
            ArrayState* a = o->array();
            // An index name is settled here even if the element is absent: neither the prototype
            // chain nor __resolve is asked.
            if (const std::int64_t index = elementIndex(name, v); index >= 0) {
                return a->get(static_cast<std::uint32_t>(index));
            }
            if (sameName(name, names_.length, caseless)) return Value::number(a->length());
            break;
        }
        case ObjectKind::Clip:
            if (host_) {
                auto* clip = o->stateAs<ClipState>();
                if (!clip) return Value();
                if (!clip->handle) {
                    // A removed clip reads through the clip its path names now.
                    Object* now = host_->resolveRemoved(*o);
                    // The live clip also becomes `self`, so its getters run on it and not on the
                    // removed one. If the path names nothing now, the result is undefined.
                    return now ? getMemberImpl(Value::object(now), name, Value::object(now), depth) : Value();
                }
                // The order below sets precedence: numbered properties, then parent and root, then
                // the clip's own properties, then children by name, then the prototype chain. A
                // script variable thus hides a child clip of the same name.
                const int index = clipPropertyIndex(name, caseless);
                if (index >= 0) return host_->getProperty(*o, index);
                if (sameName(name, names_.parent, caseless)) {
                    Object* parent = host_->parentOf(*o);
                    return parent ? Value::object(parent) : Value();  // a root has no parent
                }
                if (sameName(name, names_.root, caseless)) return Value::object(host_->rootOf(*o, v));
                if (Property* p = o->findOwn(name, v)) {
                    if (!p->isAccessor()) return p->value;
                    return callWithHome(p->getter, self, {}, o, CallKind::Call);
                }
                if (Object* child = host_->childNamed(*o, *name, caseless)) return Value::object(child);
                // The clip's own properties were already searched, so the chain walk goes on from
                // its prototype. This can leave `o` null, which the lookup after the switch tests
                // for.
                o = o->proto();
            }
            break;
        case ObjectKind::Super: {
            auto* s = o->stateAs<SuperState>();
            if (!s || !s->proto) return Value();
            // The search starts at the stored prototype while `self` stays the instance, so an
            // inherited getter reached through super still reads the instance's data.
            return getMemberImpl(Value::object(s->proto), name, s->self, depth);
        }
        default:
            break;
        }
    }

    Object* holder = nullptr;
    if (Property* p = o ? findProperty(o, name, &holder) : nullptr) {
        if (!p->isAccessor()) return p->value;
        // The holder is passed as the home object, so that `super` inside the getter is resolved
        // from where the getter was found, not from the object being read.
        return callWithHome(p->getter, self, {}, holder, CallKind::Call);
    }
    // A missing member of an object asks its __resolve function (not for __resolve itself).
    if (objValue.isObject() && v >= 6 && name != names_.resolve && depth == 0) {
        // Starts from the original object because `o` may have moved on to the prototype of a
        // clip; a __resolve set on the clip itself would otherwise be missed.
        if (Property* r = findProperty(objValue.asObject(), names_.resolve)) {
            if (!r->isAccessor() && r->value.isObject() && r->value.asObject()->isFunction()) {
                Rooted<Value> fn(heap_, r->value);
                const Value arg = Value::string(name);
                // The result is returned but not stored, so each further read of the missing
                // member calls the function again.
                return callWithHome(fn.get().asObject(), objValue, std::span<const Value>(&arg, 1), nullptr,
                                    CallKind::Call);
            }
        }
    }
    return Value();
}

void Engine::setMember(const Value& objValue, String* name, const Value& v) {
    Object* o = objValue.objectOrNull();
    if (!o) return;
    setMemberImpl(o, name, v);
}

void Engine::setMemberImpl(Object* o, String* name, const Value& value) {
    const int v = version();
    const bool caseless = v < 7;
    if (sameName(name, names_.proto, caseless)) {
        // A value that is no object clears the prototype. Cycles are not refused here; the bounded
        // chain walks cope with them. Watchpoints do not see this write.
        o->setProto(value.objectOrNull());
        return;
    }
    switch (o->kind()) {
    case ObjectKind::Clip:
        if (host_) {
            auto* clip = o->stateAs<ClipState>();
            if (!clip) return;
            if (!clip->handle) {
                Object* now = host_->resolveRemoved(*o);
                // The whole write is repeated on the live clip, with its own watchpoints and
                // setters; with no such clip it is dropped.
                if (now) setMemberImpl(now, name, value);
                return;
            }
            const int index = clipPropertyIndex(name, caseless);
            // Built-in clip properties go straight to the host, before watchpoints are looked at,
            // so watching one has no effect on writes from here.
            if (index >= 0) {
                host_->setProperty(*o, index, value);
                return;
            }
        }
        break;
    case ObjectKind::Super:
        return;
    default:
        break;
    }

    Value stored = value;
    Rooted<Value> keep(heap_, stored);
    // A watchpoint sees the write first and decides what is stored.
    if (auto* watches = o->watchpoints()) {
        for (std::size_t i = 0; i < watches->size(); ++i) {
            Watchpoint& w = (*watches)[i];
            // A watchpoint whose callback is running is skipped, so a callback that writes the
            // member it watches stores directly instead of calling itself without end.
            if (!sameName(w.name, name, caseless) || w.running) continue;
            Property* existing = o->findOwn(name, v);
            if (existing && existing->isAccessor()) break;
            RootedValues args(heap_);
            args.values = {Value::string(w.name), existing ? existing->value : Value(), stored, w.userData};
            Rooted<Object*> callback(heap_, w.callback);
            w.running = true;
            // Clears `running` on every way out of the block, exceptions included. It searches the
            // list again by name because the callback may add or remove watchpoints, which can
            // leave `w` dangling.
            struct Reset {
                Object* o;
                String* name;
                bool caseless;
                ~Reset() {
                    if (auto* list = o->watchpoints()) {
                        for (Watchpoint& x : *list) {
                            if (sameName(x.name, name, caseless)) x.running = false;
                        }
                    }
                }
            } reset{o, name, caseless};
            // What the callback returns replaces the value: writing 5 with a callback that returns
            // 10 stores 10, and one that returns nothing stores undefined. `keep` holds the new
            // value for the collector during the rest of the write.
            keep = callWithHome(callback, Value::object(o), args.values, nullptr, CallKind::Call);
            stored = keep.get();
            break;
        }
    }

    if (ArrayState* a = o->array()) {
        if (const std::int64_t index = elementIndex(name, v); index >= 0) {
            a->set(heap_, static_cast<std::uint32_t>(index), stored);
            return;
        }
        if (sameName(name, names_.length, caseless)) {
            const double n = toNumber(stored);
            // A negative, fractional, NaN or too large length is ignored. 4294967295 is accepted
            // here though it is no valid index, since a length is one more than the last index.
            if (n >= 0 && n <= 4294967295.0 && n == std::floor(n)) a->setLength(heap_, static_cast<std::uint32_t>(n));
            return;
        }
    }

    // Looked up afresh, not taken from the watchpoint step, because the callback may have added or
    // deleted the property.
    if (Property* p = o->findOwn(name, v)) {
        if (p->isAccessor()) {
            if (p->setter) {
                Rooted<Object*> setter(heap_, p->setter);
                callWithHome(setter, Value::object(o), std::span<const Value>(&stored, 1), o, CallKind::Call);
            }
            // An accessor without a setter swallows the write; no plain property is created over
            // it.
            return;
        }
        if (p->attrs & attr::ReadOnly) return;
        p->value = stored;
        return;
    }
    // An inherited getter/setter pair serves the write; a plain inherited value is shadowed.
    Object* holder = nullptr;
    if (o->proto()) {
        if (Property* p = findProperty(o->proto(), name, &holder); p && p->isAccessor()) {
            if (p->setter) {
                Rooted<Object*> setter(heap_, p->setter);
                callWithHome(setter, Value::object(o), std::span<const Value>(&stored, 1), holder, CallKind::Call);
            }
            return;
        }
    }
    // Reached when there is no own property and no inherited accessor. An inherited read-only
    // value does not prevent the new own property.
    o->put(heap_, name, stored);
}

bool Engine::instanceOf(const Value& v, Object* ctor) {
    Object* o = v.objectOrNull();
    if (!o || !ctor || !ctor->isFunction()) return false;
    // Goes through the normal member read, so a getter may run. If the result is no object,
    // `proto` is null and only the interface test can still succeed.
    const Value protoValue = getMember(Value::object(ctor), names_.prototype);
    Object* proto = protoValue.objectOrNull();
    // Interfaces are followed transitively; `seen` ends cycles among them.
    std::unordered_set<Object*> seen;
    // The lambda takes itself as a parameter because it cannot name itself. Say C.prototype lists
    // interface A and A.prototype lists B: testing an instance of C against B fails on A, recurses
    // into A.prototype and finds B there.
    auto implementsIt = [&](auto&& self, Object* p) -> bool {
        const auto* list = p->interfaces();
        if (!list) return false;
        for (Object* i : *list) {
            if (i == ctor) return true;
            if (!seen.insert(i).second) continue;
            const Value ip = getMember(Value::object(i), names_.prototype);
            if (Object* iproto = ip.objectOrNull(); iproto && self(self, iproto)) return true;
        }
        return false;
    };
    int links = 0;
    for (Object* p = o->proto(); p && links <= MAX_CHAIN; p = p->proto(), ++links) {
        if (p == proto) return true;
        if (implementsIt(implementsIt, p)) return true;
    }
    return false;
}

std::vector<String*> Engine::enumerate(Object* obj) {
    const int v = version();
    const bool caseless = v < 7;
    std::vector<String*> names;
    std::unordered_set<const String*> seen;
    auto consider = [&](String* name, std::uint32_t attrs) {
        const String* key = caseless ? name->folded() : name;
        // The name is recorded before DontEnum is checked, so a hidden property also suppresses an
        // enumerable one of the same name further up the chain. When caseless, the first spelling
        // met is the one listed.
        if (!seen.insert(key).second) return;
        if (attrs & attr::DontEnum) return;
        names.push_back(name);
    };
    auto own = [&](Object* o) {
        o->forEachOwnNewestFirst([&](Property& p) {
            // Properties not visible to this version are passed over entirely, so they do not
            // suppress a name found later.
            if (visibleTo(p.attrs, v)) consider(p.name, p.attrs);
        });
        if (ArrayState* a = o->array()) {
            for (std::uint32_t i : a->presentIndexesDescending()) consider(toName(Value::number(i)), 0);
        }
    };
    own(obj);
    if (obj->isClip() && host_) {
        if (auto* clip = obj->stateAs<ClipState>(); clip && clip->handle) {
            // Interning matters here: `seen` compares pointers, and a child named like an own
            // property must be listed once.
            for (const std::u16string& child : host_->childNames(*obj)) consider(intern(child), 0);
        }
    }
    int links = 0;
    // The object itself is already done, so `<` gives 256 prototypes, the same reach as
    // findProperty.
    for (Object* p = obj->proto(); p && links < MAX_CHAIN; p = p->proto(), ++links) own(p);
    return names;
}

}  // namespace script
