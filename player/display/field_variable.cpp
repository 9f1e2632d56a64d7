/*
 * Finds the object and name that a script path such as "/a/b:x" or "a.b.x" stands for, then reads
 * or writes the variable through the engine. The free functions root the starting timeline and use
 * a short-lived Resolver, which splits off the variable's name and walks the rest as slash
 * segments or dotted members. A path that leads nowhere ends in a null holder, on which a read
 * gives undefined and a write does nothing.
 */
#include "player/display/field_variable.h"

namespace player {
namespace {

using script::Object;
using script::Value;

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only `text` is folded, and only A to Z, so `lowerName` must be passed in lower case.
bool named(std::u16string_view text, std::u16string_view lowerName) {
    if (text.size() != lowerName.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerName[i]) return false;
    }
    return true;
}

// N of "_levelN", or -1.
int levelNumber(std::u16string_view name) {
    // One to six digits are accepted, so n stays at or below 999999 and cannot overflow:
    // "_level12" gives 12, "_level" gives -1.
    if (name.size() <= 6 || name.size() > 12 || !named(name.substr(0, 6), u"_level")) return -1;
    int n = 0;
    for (char16_t c : name.substr(6)) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Holds bare references and roots nothing itself; the caller keeps the timeline alive.
class Resolver {
public:
    Resolver(script::Engine& e, Object& timeline) : e_(e), timeline_(timeline) {}

    // The last colon splits clip from name; without one the last slash does, and without either
    // the last dot. "/a/b:x" and "/a/b/x" both mean x in "/a/b".
    VariableSlot slot(std::u16string_view path) {
        std::size_t split = path.rfind(u':');
        if (split == std::u16string_view::npos && path.find(u'/') != std::u16string_view::npos) {
            split = path.rfind(u'/');
        }
        if (split != std::u16string_view::npos) {
            const std::u16string_view clip = path.substr(0, split);
            // "/x" has nothing before its slash and means the root, while ":x" means the timeline
            // itself.
            Object* holder = clip.empty() && path[split] == u'/' ? root(timeline_) : clipAt(clip);
            return {holder, e_.intern(path.substr(split + 1))};
        }
        const std::size_t dot = path.rfind(u'.');
        // A leading dot or a ".." anywhere makes the whole text one plain name.
        if (dot != std::u16string_view::npos && dot > 0 && path.find(u"..") == std::u16string_view::npos) {
            return {dotPath(path.substr(0, dot)).objectOrNull(), e_.intern(path.substr(dot + 1))};
        }
        return {&timeline_, e_.intern(path)};
    }

private:
    bool caseless() const { return e_.version() < 7; }

    Object* root(Object& from) {
        script::ClipHost* host = e_.host();
        return host ? host->rootOf(from, e_.version()) : nullptr;
    }

    Object* parent(Object* of) {
        script::ClipHost* host = e_.host();
        return host && of && of->isClip() ? host->parentOf(*of) : nullptr;
    }

public:
    // The clip a slash or dot path names from the timeline.
    Object* clipAt(std::u16string_view path) {
        if (path.empty()) return &timeline_;
        // Dots separate names only when there is no slash or ".."; otherwise the slash walk below
        // takes the path.
        if (path.find(u'/') == std::u16string_view::npos && path.find(u'.') != std::u16string_view::npos &&
            path.find(u"..") == std::u16string_view::npos) {
            return dotPath(path).objectOrNull();
        }
        Object* at = &timeline_;
        if (path.front() == u'/') {
            at = root(timeline_);
            path.remove_prefix(1);
        }
        // A step that finds nothing ends the walk with null. Empty segments are skipped, so "a//b"
        // equals "a/b", and "/" alone stays at the root.
        while (!path.empty() && at) {
            const std::size_t slash = path.find(u'/');
            const std::u16string_view segment = path.substr(0, slash);
            path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
            if (segment.empty() || named(segment, u"this")) continue;
            if (segment == u".." || named(segment, u"_parent")) {
                at = parent(at);
            } else if (named(segment, u"_root")) {
                at = root(*at);
            } else if (const int level = levelNumber(segment); level >= 0) {
                at = e_.host() ? e_.host()->level(level) : nullptr;
            } else {
                at = child(*at, segment);
            }
        }
        return at;
    }

private:
    Object* child(Object& of, std::u16string_view name) {
        script::String* key = e_.intern(name);
        Object* next = nullptr;
        // Child clips come first; from version 6 a member holding an object serves too, so the
        // result need not be a clip.
        if (e_.host() && of.isClip()) next = e_.host()->childNamed(of, *key, caseless());
        if (!next && e_.version() >= 6) next = e_.getMember(Value::object(&of), key).objectOrNull();
        return next;
    }

    // The first name as a variable of the timeline (or one of the special names), then members.
    Value dotPath(std::u16string_view path) {
        std::size_t dot = path.find(u'.');
        Value at = first(path.substr(0, dot));
        while (dot != std::u16string_view::npos) {
            path = path.substr(dot + 1);
            dot = path.find(u'.');
            if (!at.isObject()) return Value();
            // Interning the name and fetching the member can allocate or run a getter, so the
            // current object is rooted meanwhile.
            script::Rooted<Value> keep(e_.heap(), at);
            at = e_.getMember(at, e_.intern(path.substr(0, dot)));
        }
        return at;
    }

    Value first(std::u16string_view name) {
        // The special names are tested first, so a variable of the same name cannot hide them.
        if (named(name, u"this")) return Value::object(&timeline_);
        if (named(name, u"_root")) return Value::object(root(timeline_));
        if (named(name, u"_parent")) return Value::object(parent(&timeline_));
        if (named(name, u"_global") && e_.version() >= 6) return Value::object(e_.global());
        if (const int level = levelNumber(name); level >= 0) {
            return Value::object(e_.host() ? e_.host()->level(level) : nullptr);
        }
        script::String* key = e_.intern(name);
        if (e_.findProperty(&timeline_, key) || (e_.host() && timeline_.isClip())) {
            const Value v = e_.getMember(Value::object(&timeline_), key);
            // An undefined value falls through to the global object, even if the timeline has the
            // property.
            if (!v.isUndefined()) return v;
        }
        return e_.getMember(Value::object(e_.global()), key);
    }

    script::Engine& e_;
    Object& timeline_;
};

}  // namespace

Object* resolveClipPath(script::Engine& e, Object& from, std::u16string_view path) {
    script::Rooted<Object*> keep(e.heap(), &from);
    Object* clip = Resolver(e, from).clipAt(path);
    // A path may end at an ordinary object; callers get null for it.
    return clip && clip->isClip() ? clip : nullptr;
}

VariableSlot resolveVariable(script::Engine& e, Object& timeline, std::u16string_view path) {
    script::Rooted<Object*> keep(e.heap(), &timeline);
    return Resolver(e, timeline).slot(path);
}

Value readVariable(script::Engine& e, Object& timeline, std::u16string_view path) {
    const VariableSlot slot = resolveVariable(e, timeline, path);
    if (!slot.holder) return Value();
    script::Rooted<script::String*> name(e.heap(), slot.name);
    return e.getMember(Value::object(slot.holder), name);
}

void writeVariable(script::Engine& e, Object& timeline, std::u16string_view path, const Value& v) {
    // Rooted before the path is resolved, since the walk can run getters and trigger a collection.
    script::Rooted<Value> value(e.heap(), v);
    const VariableSlot slot = resolveVariable(e, timeline, path);
    if (!slot.holder) return;
    script::Rooted<script::String*> name(e.heap(), slot.name);
    e.setMember(Value::object(slot.holder), name, value);
}

}  // namespace player
