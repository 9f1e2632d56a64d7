/*
 * Executes decoded script blocks on a stack machine. Interpreter::callScript builds a Frame for a
 * script function, with registers, scope chain, `this` and timeline target, while Interpreter::run
 * takes a frame made by its caller; both hand it to a Machine, whose loop runs the frequent
 * instructions itself and passes the rest to execute. The operand stack, the registers and the
 * frame list belong to the Engine and are shared by nested calls, so a frame works above its own
 * base indexes. With and Try push regions onto the frame, and the loop checks instruction offsets
 * against the innermost one to restore scopes and run finally bodies. Values are parked in stack
 * slots while other script may run, because a collection sees the stack but not C++ locals.
 */
#include "player/script/interpreter.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "player/script/conversions.h"
#include "player/script/primitive_wrapper.h"

namespace script {

// Marks the cells this call keeps alive by itself. Operands and registers are absent because they
// live in the engine's vectors. A new Frame or Region field that refers to a cell has to be marked
// here too, or a collection during the call could free it. Null pointers are fine, since
// Tracer::mark skips them.
void Frame::trace(Tracer& t) const {
    t.mark(scope);
    t.mark(activation);
    t.mark(self);
    t.mark(target);
    t.mark(original);
    t.mark(function);
    t.mark(home);
    if (block) block->trace(t);
    if (pool) pool->trace(t);
    for (const Region& r : regions) {
        t.mark(r.savedScope);
        // While a finally body runs, the value being returned or thrown is held in the region and
        // has left the operand stack, so this mark is what keeps it alive.
        t.mark(r.pending);
    }
}

namespace {

namespace op {
// The values are the action codes found in the bytecode and are compared directly with insn.code,
// so they cannot be renumbered. It is an unscoped enum, which lets the names be used as case
// labels against that integer.
enum : std::uint8_t {
    End = 0x00, NextFrame = 0x04, PreviousFrame = 0x05, Play = 0x06, Stop = 0x07, ToggleQuality = 0x08,
    StopSounds = 0x09, Add = 0x0A, Subtract = 0x0B, Multiply = 0x0C, Divide = 0x0D, Equals = 0x0E, Less = 0x0F,
    And = 0x10, Or = 0x11, Not = 0x12, StringEquals = 0x13, StringLength = 0x14, StringExtract = 0x15,
    Pop = 0x17, ToInteger = 0x18, GetVariable = 0x1C, SetVariable = 0x1D, SetTarget2 = 0x20, StringAdd = 0x21,
    GetProperty = 0x22, SetProperty = 0x23, CloneSprite = 0x24, RemoveSprite = 0x25, Trace = 0x26,
    StartDrag = 0x27, EndDrag = 0x28, StringLess = 0x29, Throw = 0x2A, CastOp = 0x2B, ImplementsOp = 0x2C,
    FSCommand2 = 0x2D, RandomNumber = 0x30, MBStringLength = 0x31, CharToAscii = 0x32, AsciiToChar = 0x33,
    GetTime = 0x34, MBStringExtract = 0x35, MBCharToAscii = 0x36, MBAsciiToChar = 0x37, Delete = 0x3A,
    Delete2 = 0x3B, DefineLocal = 0x3C, CallFunction = 0x3D, Return = 0x3E, Modulo = 0x3F, NewObject = 0x40,
    DefineLocal2 = 0x41, InitArray = 0x42, InitObject = 0x43, TypeOf = 0x44, TargetPath = 0x45,
    Enumerate = 0x46, Add2 = 0x47, Less2 = 0x48, Equals2 = 0x49, ToNumber = 0x4A, ToString = 0x4B,
    PushDuplicate = 0x4C, StackSwap = 0x4D, GetMember = 0x4E, SetMember = 0x4F, Increment = 0x50,
    Decrement = 0x51, CallMethod = 0x52, NewMethod = 0x53, InstanceOf = 0x54, Enumerate2 = 0x55,
    BitAnd = 0x60, BitOr = 0x61, BitXor = 0x62, BitLShift = 0x63, BitRShift = 0x64, BitURShift = 0x65,
    StrictEquals = 0x66, Greater = 0x67, StringGreater = 0x68, Extends = 0x69, GotoFrame = 0x81, GetUrl = 0x83,
    StoreRegister = 0x87, ConstantPool = 0x88, StrictMode = 0x89, WaitForFrame = 0x8A, SetTarget = 0x8B,
    GoToLabel = 0x8C, WaitForFrame2 = 0x8D, DefineFunction2 = 0x8E, Try = 0x8F, With = 0x94, Push = 0x96,
    Jump = 0x99, GetUrl2 = 0x9A, DefineFunction = 0x9B, If = 0x9D, Call = 0x9E, GotoFrame2 = 0x9F,
};
}

// DefineFunction2 flags.
constexpr std::uint16_t PRELOAD_THIS = 0x0001, SUPPRESS_THIS = 0x0002, PRELOAD_ARGUMENTS = 0x0004,
                        SUPPRESS_ARGUMENTS = 0x0008, PRELOAD_SUPER = 0x0010, SUPPRESS_SUPER = 0x0020,
                        PRELOAD_ROOT = 0x0040, PRELOAD_PARENT = 0x0080, PRELOAD_GLOBAL = 0x0100;

// Number of instructions between two looks at a pending abort and at the clock. The counter sits
// in the engine and runs on across nested calls, so a recursion of very short functions reaches
// the check as well as a long loop does.
constexpr std::uint32_t TIME_CHECK_EVERY = 4096;

// The length test comes first, so the comparison is between two pieces of equal length and a
// shorter text is simply no match.
bool startsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && asciiCaselessEquals(text.substr(0, prefix.size()), prefix);
}

// "_levelN" with N decimal digits: N, else -1.
int levelNumber(std::u16string_view name) {
    // Six characters are the bare prefix without a digit. Twelve leave at most six digits, so n
    // stays at or below 999999 and cannot overflow an int. "_level12" gives 12, while "_level1a"
    // is turned down at the letter.
    if (!startsWithIgnoreCase(name, u"_level") || name.size() == 6 || name.size() > 12) return -1;
    int n = 0;
    for (char16_t c : name.substr(6)) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

}  // namespace

// `arguments` and `super` of a call, made the first time its code names them.
Object* argumentsOf(Engine& e, ActivationState& a) {
    // The object is stored in the activation state, so a second mention of the name yields the
    // same array with whatever the script changed in it. The array is a copy of a.args, so writing
    // to it does not change the named parameters.
    if (!a.arguments) {
        const Names& n = e.names();
        Object* array = e.newArray(a.args);
        array->put(e.heap(), n.callee, Value::object(a.function), attr::Hidden);
        array->put(e.heap(), n.caller, a.caller ? Value::object(a.caller) : Value::null(), attr::Hidden);
        a.arguments = array;
    }
    return a.arguments;
}

// Builds the object behind `super`, which starts one step above the object the running method was
// found on (`home`), or above the prototype of `this` when there is no home. Suppose doExtends has
// linked B to A: with home B.prototype, state->proto becomes A.prototype and state->ctor becomes
// A, read from the constructor2 property that doExtends wrote.
Object* superOf(Engine& e, ActivationState& a) {
    if (!a.superRef) {
        Object* h = a.home ? a.home : (a.self.isObject() ? a.self.asObject()->proto() : nullptr);
        auto state = std::make_unique<SuperState>();
        state->self = a.self;
        if (h) {
            state->proto = h->proto();
            // An accessor under this name is passed over instead of being called, so no getter
            // runs while `super` is being built; the constructor then stays null and a super()
            // call yields undefined.
            if (Property* c = e.findProperty(h, e.names().constructor2); c && !c->isAccessor()) {
                state->ctor = c->value.objectOrNull();
            }
        }
        Object* ref = e.newObject(nullptr, ObjectKind::Super);
        ref->becomeKind(ObjectKind::Super, std::move(state));
        a.superRef = ref;
    }
    return a.superRef;
}

// Runs one Frame from its first instruction to its end. It borrows the engine, the frame and the
// engine's stack and keeps just the small state of the run itself, so a nested script call gets a
// Machine of its own while sharing the same stack above a higher base.
class Machine {
public:
    Machine(Engine& engine, Frame& frame) : e_(engine), f_(frame), st_(engine.stack_) {}

    Value run();

private:
    // ---- stack ----
    void push(const Value& v) {
        // Running out of stack is an abort, not a script exception: run() catches ScriptThrow
        // alone, so a script's own catch block cannot intercept it.
        if (st_.size() >= STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
        st_.push_back(v);
    }
    Value pop() {
        // Values below stackBase belong to the calling frames. An instruction that pops more than
        // this call has pushed reads undefined instead of taking the caller's operands.
        if (st_.size() <= f_.stackBase) return Value();
        Value v = st_.back();
        st_.pop_back();
        return v;
    }
    // Makes sure n values of this invocation are on the stack (missing ones read undefined) and
    // returns the index of the first.
    std::size_t need(std::size_t n) {
        // With stackBase 10 and one value on the stack (size 11), need(3) finds have = 1, inserts
        // two undefined values at index 10 and returns 10; the value that was there is now at 12.
        const std::size_t have = st_.size() - f_.stackBase;
        if (have < n) {
            if (st_.size() + (n - have) > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
            // The filler goes in at the base and not on top, so the values already pushed keep
            // their distance from the top and it is the deepest operands that read undefined.
            st_.insert(st_.begin() + static_cast<std::ptrdiff_t>(f_.stackBase), n - have, Value());
        }
        return st_.size() - n;
    }
    // Drops at most what this call has on the stack, so the operands of calling frames stay even
    // if n is too large.
    void drop(std::size_t n) { st_.resize(st_.size() - std::min(n, st_.size() - f_.stackBase)); }
    // Replaces the top n values by one.
    void replace(std::size_t n, const Value& v) {
        // The slots are gone before v is pushed, so v must be a separate value and not a reference
        // to one of the slots being replaced.
        drop(n);
        push(v);
    }
    // Result of the older logic actions: scripts below version 5 get the numbers 1 and 0, later
    // ones real booleans. Equals2, Less2 and the other newer comparisons do not go through here.
    Value truth(bool b) const { return f_.version < 5 ? Value::number(b ? 1 : 0) : Value::boolean(b); }

    // ---- registers ----
    Value reg(std::uint32_t r) const {
        // The registers of all active calls share one vector, and registerBase is where this
        // call's part begins. A number outside that part reads undefined; setReg ignores a write
        // to one. Both checks keep bytecode from reaching another call's registers.
        return r < f_.registerCount ? e_.registers_[f_.registerBase + r] : Value();
    }
    void setReg(std::uint32_t r, const Value& v) {
        if (r < f_.registerCount) e_.registers_[f_.registerBase + r] = v;
    }

    // ---- names ----
    bool caseless() const { return f_.version < 7; }
    // The first test compares pointers, so it finds equal names when both are interned strings.
    // Below version 7 names ignore case, and the folded forms are compared as well.
    bool is(const String* name, const String* known) const {
        return name == known || (caseless() && name->folded() == known->folded());
    }
    Object* rootObject() {
        if (e_.host_ && f_.target && f_.target->isClip()) {
            if (Object* r = e_.host_->rootOf(*f_.target, f_.version)) return r;
        }
        // Without clips the block's own timeline stands for the root.
        Object* base = f_.original;
        return base ? base : e_.global_;
    }
    // Null for a missing object, for one that is not a clip, and when there is no host, so path
    // walking can stop on null without testing each case.
    Object* parentOf(Object* o) { return (e_.host_ && o && o->isClip()) ? e_.host_->parentOf(*o) : nullptr; }
    bool special(const String* name, Value& out);
    bool lookupIn(Object* o, String* name, Value& out);
    bool hasIn(Object* o, String* name);
    Value getVariable(String* name);
    void setVariable(String* name, const Value& v);
    Value getPlain(String* name, Object** foundOn = nullptr);
    void setPlain(String* name, const Value& v);
    Object* resolvePath(std::u16string_view path, bool* ok = nullptr);
    Value resolveDotPath(std::u16string_view path);
    Object* clipTarget(const Value& v);
    void defineLocal(String* name, const Value& v, bool keepExisting);
    // The parameter slot a name reads in a call without an activation object, or -1.
    int slotOf(const String* name) const;
    // Gives the call its activation object, with the parameters' current values.
    void materialize();

    // ---- actions ----
    bool execute(const Insn& insn, std::uint32_t& pc);
    void doAdd2();
    void doLess2(bool greater);
    void doGetMember();
    void doSetMember();
    void doCallFunction();
    void doCallMethod();
    void doNew(bool method);
    void doInitObject();
    void doInitArray();
    void doEnumerate(Object* o);
    void doDefineFunction(const Insn& insn);
    void doGotoFrame2(const Insn& insn);
    void doGetUrl2(const Insn& insn);
    void doGetProperty();
    void doSetProperty();
    void doStringExtract(bool multibyte);
    void doWith(const Insn& insn, std::uint32_t& pc);
    void doTry(const Insn& insn, std::uint32_t& pc);
    void doExtends();
    void doImplements();
    void doFSCommand2();
    void gotoFrame(Object* clip, const Value& frame, bool play, std::uint32_t bias);
    std::uint32_t wordCount(const Value& v);  // ToInteger of an argument count, at least 0

    // ---- regions ----
    // Leaves every region the instruction at `offset` is outside of; may redirect pc.
    bool leaveRegions(std::uint32_t offset, std::uint32_t& pc);
    bool handleThrow(std::uint32_t& pc);
    bool handleReturn(const Value& v, std::uint32_t& pc);
    void enterFinally(Region& r, Region::Completion how, const Value& pending, std::uint32_t resume,
                      std::uint32_t& pc);

    Engine& e_;
    Frame& f_;
    // The same vector as the engine's stack_, including the operands of calling frames below
    // f_.stackBase. Code that indexes it directly calls need() first.
    std::vector<Value>& st_;
    std::uint32_t skip_ = 0;  // WaitForFrame: records still to skip
    // The frame's result. It is set by Return, by End, and by leaveRegions when a delayed return
    // goes through at the end of a finally body.
    Value returned_;
    // Tells the loop that a return delayed by a finally body has met no further finally, so the
    // frame must end now. leaveRegions needs this flag because its own result says that control
    // was redirected, not that the call is over.
    bool returnNow_ = false;
};

// ---- names and paths ----

bool Machine::special(const String* name, Value& out) {
    // Recognizes the names with a built-in meaning and stores their value in `out`. getPlain asks
    // here before it looks at slots and scopes, so these names win over a variable of the same
    // name. setPlain does not ask, so an assignment to such a name is stored like any other but is
    // not what a later plain read returns.
    if (!name->maySpecial()) return false;
    const Names& n = e_.names_;
    if (is(name, n.self)) {
        out = f_.self;
        return true;
    }
    // Below version 6 this name has no built-in meaning and is looked up like an ordinary
    // variable.
    if (is(name, n.global) && f_.version >= 6) {
        out = Value::object(e_.global_);
        return true;
    }
    if (is(name, n.root)) {
        out = Value::object(rootObject());
        return true;
    }
    if (is(name, n.version)) {
        out = e_.str("LNX 8,0,0,0");
        return true;
    }
    const std::u16string& text = name->text();
    if (text.size() > 6 && text[0] == u'_') {
        const int level = levelNumber(text);
        if (level >= 0) {
            // A level that does not exist still counts as recognized and reads undefined, so the
            // search does not go on to a variable of that name. Without a host there is one
            // timeline, which answers as level 0; "_level1" is then undefined.
            Object* l = e_.host_ ? e_.host_->level(level) : (level == 0 ? rootObject() : nullptr);
            out = Value::object(l);
            if (!l) out = Value();
            return true;
        }
    }
    return false;
}

// Tells whether a name is already present on a scope object, which is how setPlain picks the scope
// to write to. lookupIn also uses it for kinds of object that it has no direct path for.
bool Machine::hasIn(Object* o, String* name) {
    if (o->kind() == ObjectKind::Activation) {
        // An activation answers for its own properties, with no prototype walk. `arguments` and
        // `super` count as present without being built, since a mere test of existence should not
        // create them.
        if (o->findOwn(name, f_.version)) return true;
        auto* a = static_cast<ActivationState*>(o->state());
        return a && ((a->hasArguments && is(name, e_.names_.arguments)) || (a->hasSuper && is(name, e_.names_.super)));
    }
    // A clip's names also include built-in properties and child clips, so the full lookup is
    // reused and its value thrown away. That lookup can call a getter, which makes this test
    // capable of running script.
    if (o->isClip() && e_.host_) {
        Value ignored;
        return lookupIn(o, name, ignored);
    }
    // On an array a name that is an index counts as present even when no such element has been
    // set, and so does `length`. Neither has to exist as an ordinary property.
    if (o->array() && (name->arrayIndex() >= 0 || is(name, e_.names_.length))) return true;
    return e_.findProperty(o, name) != nullptr;
}

// Looks a name up on one scope object and says whether it was found, which is kept apart from the
// value because a variable may exist and hold undefined. Getters run with the scope object as
// `this` and with the object that holds the property as home, so `super` inside the getter starts
// from the right place.
bool Machine::lookupIn(Object* o, String* name, Value& out) {
    if (o->isClip() && e_.host_) {
        // Built-in properties ("_x" ...) answer through getMember, which knows their order.
        if (name->length() > 1 && name->text()[0] == u'_') {
            // An undefined answer from getMember could mean an unknown name or a variable that
            // holds undefined. The separate property search tells them apart: the latter ends the
            // scope search, the former lets it go on to the next scope.
            Object* holder = nullptr;
            const bool variable = e_.findProperty(o, name, &holder) != nullptr;
            out = e_.getMember(Value::object(o), name);
            return !out.isUndefined() || variable;
        }
        // Then the clip's variables, its children, and MovieClip.prototype.
        if (Property* p = o->findOwn(name, f_.version)) {
            out = p->isAccessor() ? e_.callWithHome(p->getter, Value::object(o), {}, o, CallKind::Call) : p->value;
            return true;
        }
        if (Object* child = e_.host_->childNamed(*o, *name, caseless())) {
            out = Value::object(child);
            return true;
        }
        // The clip's own properties were tried above, so the walk starts at its prototype. A
        // getter found there still gets the clip as `this`, while home is the prototype object
        // that defines it.
        Object* holder = nullptr;
        if (Property* p = o->proto() ? e_.findProperty(o->proto(), name, &holder) : nullptr) {
            out = p->isAccessor() ? e_.callWithHome(p->getter, Value::object(o), {}, holder, CallKind::Call) : p->value;
            return true;
        }
        return false;
    }
    // Real properties come before the two lazy names, so a parameter or local called `arguments`
    // hides the built-in one. When the flags are false the name is not found here and the search
    // continues in the outer scopes.
    if (o->kind() == ObjectKind::Activation) {
        if (Property* p = o->findOwn(name, f_.version)) {
            out = p->isAccessor() ? e_.callWithHome(p->getter, Value::object(o), {}, o, CallKind::Call) : p->value;
            return true;
        }
        auto* a = static_cast<ActivationState*>(o->state());
        if (!a) return false;
        if (a->hasArguments && is(name, e_.names_.arguments)) {
            out = Value::object(argumentsOf(e_, *a));
            return true;
        }
        if (a->hasSuper && is(name, e_.names_.super)) {
            out = Value::object(superOf(e_, *a));
            return true;
        }
        return false;
    }
    // For plain objects one property search answers both whether the name exists and what it
    // holds.
    if (o->kind() == ObjectKind::Plain) {
        Object* holder = nullptr;
        if (Property* p = e_.findProperty(o, name, &holder)) {
            out = p->isAccessor() ? e_.callWithHome(p->getter, Value::object(o), {}, holder, CallKind::Call) : p->value;
            return true;
        }
        return false;
    }
    // The remaining kinds, such as arrays, have members outside the property table, so existence
    // is tested by hasIn and the value is then fetched through getMember.
    if (!hasIn(o, name)) return false;
    out = e_.getMember(Value::object(o), name);
    return true;
}

// Reads a name that is not a path: built-in names first, then parameter slots, then the scope
// chain from the inside out, and undefined if nothing matches. foundOn receives the scope object
// that had the name, which doCallFunction turns into `this`. It is left untouched for built-in
// names, slots and misses, so the caller sets it to null beforehand.
Value Machine::getPlain(String* name, Object** foundOn) {
    Value out;
    if (special(name, out)) return out;
    // While slotCode is set, this call has no activation object and its parameters are its
    // innermost names, so they are tried before the chain, which starts at the function's defining
    // scope.
    if (f_.slotCode) {
        if (const int slot = slotOf(name); slot >= 0) return e_.registers_[f_.slotBase + static_cast<std::size_t>(slot)];
    }
    for (Scope* s = f_.scope; s; s = s->next) {
        if (lookupIn(s->object, name, out)) {
            if (foundOn) *foundOn = s->object;
            return out;
        }
    }
    return Value();
}

// Assigns to the innermost scope that already has the name, and otherwise creates it on the
// current target timeline. If there is no timeline either, the value is dropped.
void Machine::setPlain(String* name, const Value& v) {
    if (f_.slotCode) {
        if (const int slot = slotOf(name); slot >= 0) {
            e_.registers_[f_.slotBase + static_cast<std::size_t>(slot)] = v;
            return;
        }
    }
    // Because the last scope is left out, assigning to a name that exists on the global object
    // alone does not change the global. With the chain activation, clip, _global and x present on
    // _global, the first two have no x, so x is created on the target timeline and hides the
    // global one from then on.
    for (Scope* s = f_.scope; s && s->next; s = s->next) {  // the last scope is _global
        if (hasIn(s->object, name)) {
            e_.setMember(Value::object(s->object), name, v);
            return;
        }
    }
    Object* target = f_.target ? f_.target : f_.original;
    if (target) e_.setMember(Value::object(target), name, v);
}

// Turns an operand into an object to act on. An object is returned as it is, clip or not, so
// callers that need a clip test isClip() themselves; a string is resolved as a path, and other
// values give null.
Object* Machine::clipTarget(const Value& v) {
    if (Object* o = v.objectOrNull()) return o;
    if (v.isString()) return resolvePath(v.asString()->text());
    return nullptr;
}

// A clip path from the current target: slash form ("/a/b", "../c", "_level1/a"), or a dot path.
Object* Machine::resolvePath(std::u16string_view path, bool* ok) {
    if (ok) *ok = true;
    Object* at = f_.target ? f_.target : f_.original;
    if (path.empty()) return at;
    // A dot path is recognized by a dot with no slash and no "..". The last condition keeps "..",
    // which contains dots, in the slash form below, where it means the parent.
    if (path.find(u'/') == std::u16string_view::npos && path.find(u'.') != std::u16string_view::npos &&
        path.find(u"..") == std::u16string_view::npos) {
        const Value v = resolveDotPath(path);
        return v.objectOrNull();
    }
    // A leading slash makes the path absolute: the walk begins at the root instead of the current
    // target.
    if (path.front() == u'/') {
        at = rootObject();
        path.remove_prefix(1);
    }
    // Takes one segment at a time and stops as soon as a step leads nowhere. "../c/d" goes to the
    // parent of the start, then to its child c, then to d; if c is missing, `at` becomes null and
    // d is not looked for.
    while (!path.empty() && at) {
        const std::size_t slash = path.find(u'/');
        const std::u16string_view segment = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
        // Empty segments are ignored, so "a//b" equals "a/b" and a trailing slash changes nothing.
        if (segment.empty()) continue;
        if (segment == u"..") {
            at = parentOf(at);
        } else if (asciiCaselessEquals(segment, u"_root")) {
            at = rootObject();
        } else if (asciiCaselessEquals(segment, u"_parent")) {
            at = parentOf(at);
        } else if (asciiCaselessEquals(segment, u"this")) {
            // stays
        } else if (const int level = levelNumber(segment); level >= 0) {
            // A level name restarts the walk from that level wherever it stands in the path, since
            // it does not depend on `at`.
            at = e_.host_ ? e_.host_->level(level) : (level == 0 ? rootObject() : nullptr);
        } else {
            String* name = e_.intern(segment);
            Object* next = nullptr;
            if (e_.host_ && at->isClip()) next = e_.host_->childNamed(*at, *name, caseless());
            // Children of a clip are preferred. From version 6 on, or when there is no host, a
            // segment may also be an ordinary member, so a path can lead through plain objects and
            // variables.
            if (!next && (f_.version >= 6 || !e_.host_)) {
                next = e_.getMember(Value::object(at), name).objectOrNull();
            }
            at = next;
        }
    }
    if (!at && ok) *ok = false;
    return at;
}

// Resolves "a.b.c" by reading a through the scope chain and then b and c as members, so the path
// can begin at a local variable as well as at a clip. The final round has no dot left, and
// substr(0, npos) then yields the whole remaining name.
Value Machine::resolveDotPath(std::u16string_view path) {
    std::size_t dot = path.find(u'.');
    Value at = getPlain(e_.intern(path.substr(0, dot)));
    while (dot != std::u16string_view::npos) {
        path = path.substr(dot + 1);
        dot = path.find(u'.');
        // Strings are let through because they have members of their own, such as length. For
        // undefined, null, numbers and booleans the rest of the path is given up and the result is
        // undefined.
        if (!at.isObject() && !at.isString()) return Value();
        // getMember can call a getter and so start a collection, while the object reached so far
        // may be held by nothing except this local.
        Rooted<Value> keep(e_.heap_, at);
        at = e_.getMember(at, e_.intern(path.substr(0, dot)));
    }
    return at;
}

// Reads a variable whose name may be a path. The forms are tried in the order colon, slash, dot,
// because a name with a colon may hold slashes and dots in its clip part: "/a/b:x" reads member x
// of the clip at "/a/b".
Value Machine::getVariable(String* name) {
    if (!name->mayBePath()) return getPlain(name);
    const std::u16string& text = name->text();
    const std::size_t colon = text.rfind(u':');
    if (colon != std::u16string::npos) {
        Object* clip = resolvePath(std::u16string_view(text).substr(0, colon));
        if (!clip) return Value();
        return e_.getMember(Value::object(clip), e_.intern(std::u16string_view(text).substr(colon + 1)));
    }
    // With a slash but no colon the text names the clip itself, so the result is the object at the
    // end of the path and not a variable in it. setVariable treats the last segment differently.
    if (text.find(u'/') != std::u16string::npos) return Value::object(resolvePath(text));
    if (text.find(u'.') != std::u16string::npos && text != u"." && text.find(u"..") == std::u16string::npos) {
        return resolveDotPath(text);
    }
    return getPlain(name);
}

// Assigns through the same path forms as getVariable, except that a slash path without a colon
// ends in a variable name: "/a/x" stores x on the clip at "/a".
void Machine::setVariable(String* name, const Value& v) {
    if (!name->mayBePath()) {
        setPlain(name, v);
        return;
    }
    const std::u16string& text = name->text();
    std::size_t split = text.rfind(u':');
    if (split == std::u16string::npos && text.find(u'/') != std::u16string::npos) split = text.rfind(u'/');
    if (split != std::u16string::npos) {
        std::u16string_view path = std::u16string_view(text).substr(0, split);
        // For "/x" the part before the split is empty and has to mean the root, but resolvePath
        // reads an empty path as the current target. That reading is the wanted one for ":x", so
        // the separator decides.
        Object* clip = path.empty() && text[split] == u'/' ? rootObject() : resolvePath(path);
        // If the path leads to no clip the assignment is dropped without an error, and no variable
        // with the whole path as its name is created.
        if (clip) e_.setMember(Value::object(clip), e_.intern(std::u16string_view(text).substr(split + 1)), v);
        return;
    }
    const std::size_t dot = text.rfind(u'.');
    // A dot in first position has no holder in front of it, so ".x" is stored under its plain
    // name, as are names containing "..".
    if (dot != std::u16string::npos && dot > 0 && text.find(u"..") == std::u16string::npos) {
        // Finding the holder may run getters, and through them a collection, before v has been
        // stored anywhere.
        Rooted<Value> keep(e_.heap_, v);
        const Value holder = resolveDotPath(std::u16string_view(text).substr(0, dot));
        if (holder.isObject()) e_.setMember(holder, e_.intern(std::u16string_view(text).substr(dot + 1)), v);
        return;
    }
    setPlain(name, v);
}

// Finds the slot of a parameter, and is called while slotCode is set. For parameters (a, b, a) the
// name a gives slot 2, which matches materialize: it copies in ascending order, so there too the
// last value of a repeated name stays.
int Machine::slotOf(const String* name) const {
    const auto& params = f_.slotCode->params;
    // A later parameter of the same name is the one the function sees.
    for (std::size_t i = params.size(); i-- > 0;) {
        const FunctionCode::Param& p = params[i];
        // A version 2 parameter with a register number was delivered to that register by
        // callScript. It cannot be read by name, so its slot is passed over.
        if (f_.slotCode->v2 && p.reg != 0) continue;
        if (p.name == name || (caseless() && p.name->folded() == name->folded())) return static_cast<int>(i);
    }
    return -1;
}

// Moves the parameters from slots into a real activation object in front of the scope chain. It is
// called once the slots no longer suffice: for a new local, a nested function, a With, or a
// Delete2. slotCode must be set on entry and is null afterwards, so it happens at most once in a
// call.
void Machine::materialize() {
    const FunctionCode& code = *f_.slotCode;
    Object* activation = e_.newObject(nullptr, ObjectKind::Activation);
    for (std::size_t i = 0; i < code.params.size(); ++i) {
        const FunctionCode::Param& p = code.params[i];
        if (code.v2 && p.reg != 0) continue;
        activation->put(e_.heap_, p.name, e_.registers_[f_.slotBase + i]);
    }
    Scope* before = f_.scope;
    Scope* scope = e_.heap_.make<Scope>(activation, before);
    f_.activation = activation;
    f_.scope = scope;
    // A Try entered before keeps the chain it restores after a throw: it now has the locals.
    for (Region& r : f_.regions) {
        if (r.savedScope == before) r.savedScope = scope;
    }
    // From here on names resolve through the activation. The slots remain allocated until the call
    // ends, but they are stale copies and must not be read by name again.
    f_.slotCode = nullptr;
}

// Defines a variable of the running function, or of the timeline when there is no function.
// keepExisting stands for a declaration without a value: an existing variable keeps its value, and
// a missing one is created as undefined.
void Machine::defineLocal(String* name, const Value& v, bool keepExisting) {
    if (f_.slotCode) {
        if (const int slot = slotOf(name); slot >= 0) {
            if (!keepExisting) e_.registers_[f_.slotBase + static_cast<std::size_t>(slot)] = v;
            return;
        }
        // A name that is no parameter has no slot to go to, so this call needs its activation
        // object now.
        materialize();
    }
    Object* where = f_.activation ? f_.activation : (f_.target ? f_.target : f_.original);
    if (!where) return;
    if (keepExisting) {
        // The object's own properties are what counts. A variable of the same name in an outer
        // scope or on a prototype does not prevent the new local.
        if (where->findOwn(name, f_.version)) return;
        where->put(e_.heap_, name, Value());
        return;
    }
    if (f_.activation) {
        if (Property* p = where->findOwn(name, f_.version); p && !p->isAccessor()) {
            p->value = v;
            return;
        }
        where->put(e_.heap_, name, v);
        return;
    }
    // Outside a function the variable is a member of the timeline object, so it is stored by the
    // same setMember route as any other assignment to that object.
    e_.setMember(Value::object(where), name, v);
}

// The count comes from the script, so it may be anything. Written as !(n > 0), the test also turns
// NaN into 0. Huge values are cut to STACK_LIMIT, which keeps the cast in range and still makes
// the following need() abort, because it asks for the count plus at least one slot.
std::uint32_t Machine::wordCount(const Value& v) {
    const double n = e_.toInteger(v);
    if (!(n > 0)) return 0;
    return n > STACK_LIMIT ? static_cast<std::uint32_t>(STACK_LIMIT) : static_cast<std::uint32_t>(n);
}

// ---- arithmetic and comparison ----

void Machine::doAdd2() {
    const std::size_t i = need(2);
    // The usual case of two numbers works in place, with no conversion and no extra push.
    if (st_[i].isNumber() && st_[i + 1].isNumber()) {
        st_[i] = Value::number(st_[i].asNumber() + st_[i + 1].asNumber());
        st_.pop_back();
        return;
    }
    // The conversion of an object can run script, so each result is written back to its slot at
    // once. There it is rooted while the other operand is converted.
    st_[i] = e_.toPrimitive(st_[i], Hint::None);
    st_[i + 1] = e_.toPrimitive(st_[i + 1], Hint::None);
    const Value& x = st_[i];
    const Value& y = st_[i + 1];
    if (x.isString() || y.isString()) {
        String* sx = e_.toString(x);
        st_[i] = Value::string(sx);
        String* sy = e_.toString(y);
        st_[i + 1] = Value::string(sy);
        std::u16string joined;
        // Asks the memory account before the temporary exists. Two strings of one million
        // characters need 4,000,000 bytes; a refusal aborts the script here, before the process
        // has allocated that much outside the script heap.
        e_.heap_.require((sx->length() + sy->length()) * sizeof(char16_t));
        joined.reserve(sx->length() + sy->length());
        joined += sx->text();
        joined += sy->text();
        replace(2, e_.str(std::move(joined)));
        return;
    }
    const double r = e_.toNumber(x) + e_.toNumber(y);
    replace(2, Value::number(r));
}

// One routine serves both directions, since a > b is computed as b < a. A comparison with NaN
// gives undefined, not false.
void Machine::doLess2(bool greater) {
    const std::size_t i = need(2);
    if (st_[i].isNumber() && st_[i + 1].isNumber()) {
        const double x = st_[i].asNumber(), y = st_[i + 1].asNumber();
        st_[i] = (std::isnan(x) || std::isnan(y)) ? Value() : Value::boolean(greater ? y < x : x < y);
        st_.pop_back();
        return;
    }
    // Both operands are converted in stack order before any swap, so the script code that a
    // conversion runs is called in the same order for both directions.
    st_[i] = e_.toPrimitive(st_[i], Hint::Number);
    st_[i + 1] = e_.toPrimitive(st_[i + 1], Hint::Number);
    Value a = st_[i], b = st_[i + 1];
    if (greater) std::swap(a, b);
    if (a.isString() && b.isString()) {
        // Two strings are compared by UTF-16 code units, not by value: "10" is less than "9"
        // because '1' comes before '9'. If one side is a number, both are compared as numbers.
        replace(2, Value::boolean(a.asString()->text() < b.asString()->text()));
        return;
    }
    const double x = e_.toNumber(a), y = e_.toNumber(b);
    if (std::isnan(x) || std::isnan(y)) {
        replace(2, Value());
        return;
    }
    replace(2, Value::boolean(x < y));
}

// ---- members ----

void Machine::doGetMember() {
    const std::size_t i = need(2);
    const Value& obj = st_[i];
    const Value& key = st_[i + 1];
    // Elements of arrays by number, without making a name.
    if (key.isNumber()) {
        if (Object* o = obj.objectOrNull()) {
            if (ArrayState* a = o->array()) {
                const double d = key.asNumber();
                // Accepts whole numbers from 0 to 4294967294. Fractions and negative numbers go on
                // to the lookup by name, and so does NaN, which fails the first comparison. The
                // range also makes the cast to 32 bits exact.
                if (d >= 0 && d < 4294967295.0 && d == std::floor(d)) {
                    const Value v = a->get(static_cast<std::uint32_t>(d));
                    replace(2, v);
                    return;
                }
            }
        }
    }
    String* name = e_.toName(key);
    // The name replaces the key in its slot, which keeps it alive if getMember calls a getter.
    st_[i + 1] = Value::string(name);
    const Value v = e_.getMember(obj, name);
    replace(2, v);
}

void Machine::doSetMember() {
    const std::size_t i = need(3);
    const Value& obj = st_[i];
    const Value& key = st_[i + 1];
    if (key.isNumber()) {
        // An array with watchpoints is sent the long way through setMember, because the direct
        // store below would bypass them.
        if (Object* o = obj.objectOrNull(); o && o->array() && !o->watchpoints()) {
            const double d = key.asNumber();
            if (d >= 0 && d < 4294967295.0 && d == std::floor(d)) {
                o->array()->set(e_.heap_, static_cast<std::uint32_t>(d), st_[i + 2]);
                drop(3);
                return;
            }
        }
    }
    String* name = e_.toName(key);
    st_[i + 1] = Value::string(name);
    e_.setMember(st_[i], name, st_[i + 2]);
    drop(3);
}

// ---- calls ----

// Copies the n arguments below index `top` (a1 nearest) onto the top of the stack in order and
// returns them as a span; they stay there (rooted) until the caller drops them.
static std::span<const Value> argumentsAbove(std::vector<Value>& st, std::size_t first, std::uint32_t n) {
    // st[first] is an, st[first + n - 1] is a1.
    const std::size_t start = st.size();
    // The first argument was pushed last. For n = 2 the slots from `first` hold a2, a1, and the
    // loop appends a1, then a2. These pushes have no limit check of their own, so callers test for
    // room first. The span points into the stack's storage and is valid as long as that storage
    // stays in place.
    for (std::uint32_t k = 1; k <= n; ++k) st.push_back(st[first + n - k]);
    return std::span<const Value>(st.data() + start, n);
}

// Calls a function by name. For f(7, 8) the operands from `first` upward are 8, 7, the count 2 and
// the name, so the count is at first + n and the name at first + n + 1. All of them, together with
// the copies made for the call, are replaced by one result.
void Machine::doCallFunction() {
    const std::uint32_t n = wordCount(st_[need(2)]);
    if (st_.size() + n + 2 > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
    const std::size_t first = need(2 + n);
    String* name = e_.toName(st_[first + n + 1]);
    st_[first + n + 1] = Value::string(name);
    Object* foundOn = nullptr;
    Value fn;
    // A plain name also reports the scope object it was found on, which may become `this`. A path
    // yields just the function, and the call then gets an undefined `this`.
    if (!name->mayBePath()) {
        fn = getPlain(name, &foundOn);
    } else {
        fn = getVariable(name);
    }
    st_[first + n] = fn;  // the count is no longer needed; this keeps the function alive
    Value self;
    // A function found on a timeline or on a With object is called with that object as `this`. One
    // found among a function's locals gets undefined, so the internal activation object does not
    // leak into script.
    if (foundOn && foundOn->kind() != ObjectKind::Activation) self = Value::object(foundOn);
    Value result;
    Object* f = fn.objectOrNull();
    Object* home = nullptr;
    CallKind kind = CallKind::Call;
    // `super(args)` written as a call of the name super.
    if (f && f->kind() == ObjectKind::Super) {
        // The parent constructor runs on the `this` of the current call. Its own prototype becomes
        // home, so a `super` inside it starts one level higher and does not find the same
        // constructor again.
        auto* s = f->stateAs<SuperState>();
        self = s ? s->self : Value();
        f = s ? s->ctor : nullptr;
        kind = CallKind::Super;
        if (f) home = e_.getMember(Value::object(f), e_.names_.prototype).objectOrNull();
    }
    // Calling something that is not a function is no error: the operands are removed and the
    // result is undefined.
    if (f && f->isFunction()) {
        push(self);
        const std::span<const Value> args = argumentsAbove(st_, first, n);
        result = e_.callWithHome(f, st_[first + n + 2], args, home, kind);
    }
    // Cutting back to `first` removes the operands, `this` and the argument copies in one step,
    // whether or not a call took place.
    st_.resize(first);
    push(result);
}

// Calls a member of an object. From `first` upward the stack holds the arguments in reverse, the
// count, the object and the method name. Besides the function itself it works out `this` and home,
// the object the method was found on, from which a `super` in the callee starts.
void Machine::doCallMethod() {
    const std::uint32_t n = wordCount(st_[need(3)]);
    if (st_.size() + n + 3 > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
    const std::size_t first = need(3 + n);
    const std::size_t top = first + n;  // the count's slot, reused to keep the method alive
    const std::size_t objAt = first + n + 1, nameAt = first + n + 2;
    const Value obj = st_[objAt];
    const Value key = st_[nameAt];
    Object* f = nullptr;
    Value self;
    Object* home = nullptr;
    CallKind kind = CallKind::Call;
    Object* o = obj.objectOrNull();
    auto* superRef = (o && o->kind() == ObjectKind::Super) ? o->stateAs<SuperState>() : nullptr;
    // An undefined or empty name means that the object itself is called. On a `super` object that
    // is the parent constructor; on any other object `this` stays undefined.
    const bool noName = key.isUndefined() || (key.isString() && key.asString()->length() == 0);
    if (noName) {
        if (superRef) {
            f = superRef->ctor;
            self = superRef->self;
            kind = CallKind::Super;
            if (f) {
                const Value p = e_.getMember(Value::object(f), e_.names_.prototype);
                home = p.objectOrNull();
            }
        } else {
            f = o;
        }
    } else {
        String* name = e_.toName(key);
        st_[nameAt] = Value::string(name);
        if (superRef) {
            self = superRef->self;
            // The search begins above the current home while `this` stays the same object. In a
            // chain C, B, A, super.m() in C finds B's m with B.prototype as home, so super.m()
            // there goes on to A. If home were not passed on, B's method would find itself again.
            if (superRef->proto) {
                Object* holder = nullptr;
                if (Property* p = e_.findProperty(superRef->proto, name, &holder)) {
                    const Value v = p->isAccessor()
                                        ? e_.callWithHome(p->getter, self, {}, holder, CallKind::Call)
                                        : p->value;
                    st_[top] = v;
                    f = v.objectOrNull();
                    home = holder;
                }
            }
        } else {
            const Value v = e_.getMember(obj, name);
            st_[top] = v;  // keeps the method alive during the call
            f = v.objectOrNull();
            self = obj;
            if (o) {
                // getMember returns the value but not where it was found, so the property is
                // searched a second time for its holder. For other primitives home stays null, and
                // superOf then falls back to the prototype of `this`.
                e_.findProperty(o, name, &home);
            } else if (obj.isString()) {
                e_.findProperty(e_.protos_.string, name, &home);
            }
        }
    }
    Value result;
    if (f && f->isFunction()) {
        // The function may have come from `super` or from the object operand, so it is put into
        // the slot explicitly before the call.
        st_[top] = Value::object(f);
        push(self);
        const std::span<const Value> args = argumentsAbove(st_, first, n);
        result = e_.callWithHome(f, st_[first + n + 3], args, home, kind);
    }
    st_.resize(first);
    push(result);
}

// Constructs an object, either from a constructor named as a variable or from a member of an
// object. The member form has one more operand between the arguments and the name, hence 3 instead
// of 2 fixed slots.
void Machine::doNew(bool method) {
    const std::size_t extra = method ? 3 : 2;
    const std::uint32_t count = wordCount(st_[need(extra)]);
    if (st_.size() + count + 2 > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
    const std::size_t first = need(extra + count);
    Value ctor;
    if (method) {
        const Value obj = st_[first + count + 1];
        const Value key = st_[first + count + 2];
        if (key.isUndefined() || (key.isString() && key.asString()->length() == 0)) {
            // Without a member name the object operand is itself the constructor.
            ctor = obj;
        } else {
            String* name = e_.toName(key);
            st_[first + count + 2] = Value::string(name);
            ctor = e_.getMember(obj, name);
        }
    } else {
        String* name = e_.toName(st_[first + count + 1]);
        st_[first + count + 1] = Value::string(name);
        // getVariable and not getPlain, so a class can be given by a path such as "pkg.Name".
        ctor = getVariable(name);
    }
    st_[first + count] = ctor;
    Value result;
    // As with calls, something that is not a function yields undefined and no error.
    if (Object* c = ctor.objectOrNull(); c && c->isFunction()) {
        const std::span<const Value> args = argumentsAbove(st_, first, count);
        result = e_.construct(ctor, args);
    }
    st_.resize(first);
    push(result);
}

// Builds an object from n name and value pairs that lie below the count, the value above its name
// in each pair.
void Machine::doInitObject() {
    const std::size_t top = need(1);
    const std::uint32_t n = wordCount(st_[top]);
    if (static_cast<std::size_t>(n) * 2 > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
    const std::size_t first = need(1 + 2 * static_cast<std::size_t>(n));
    Object* o = e_.newObject();
    // The new object takes the place of the count, because turning a key into a name can run
    // script and the object would otherwise be unrooted.
    st_[first + 2 * n] = Value::object(o);
    // The last pair is created first, so the earliest pair of a repeated name wins.
    for (std::uint32_t k = n; k-- > 0;) {
        String* name = e_.toName(st_[first + 2 * k]);
        o->put(e_.heap_, name, st_[first + 2 * k + 1]);
    }
    const Value result = Value::object(o);
    st_.resize(first);
    push(result);
}

// Builds an array whose element 0 is the value nearest the count. For [5, 6] the stack holds 6, 5,
// 2 from `first` upward, so k = 0 reads 5 and k = 1 reads 6.
void Machine::doInitArray() {
    const std::size_t top = need(1);
    const std::uint32_t n = wordCount(st_[top]);
    const std::size_t first = need(1 + static_cast<std::size_t>(n));
    Object* a = e_.newArray();
    st_[first + n] = Value::object(a);
    for (std::uint32_t k = 0; k < n; ++k) a->array()->push(e_.heap_, st_[first + n - 1 - k]);
    const Value result = Value::object(a);
    st_.resize(first);
    push(result);
}

void Machine::doEnumerate(Object* o) {
    push(Value::null());
    if (!o) return;
    const std::vector<String*> names = e_.enumerate(o);
    if (st_.size() + names.size() > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
    for (std::size_t i = names.size(); i-- > 0;) push(Value::string(names[i]));
}

// Creates a function object that captures the current scope, constant pool and version. A later
// ConstantPool action in the outer code does not affect it, since the pool in force now is stored
// with the function. A named function is defined as a local and leaves nothing on the stack; an
// unnamed one is left there as a value.
void Machine::doDefineFunction(const Insn& insn) {
    if (f_.slotCode) materialize();  // the function closes over this call's locals
    const auto& code = f_.block->functions[insn.a];
    Object* proto = e_.newObject();
    Object* fn = e_.newObject(e_.protos_.function);
    auto state = std::make_unique<FunctionState>();
    state->code = code;
    state->scope = f_.scope;
    if (f_.poolOwner) state->pool = *f_.poolOwner;
    state->version = f_.version;
    // A pool that holds the name can make it by a constant reference, so it counts too.
    state->namesArguments = code->namesArguments || poolMentions(f_.pool, e_.names_.arguments->folded());
    state->namesSuper = code->namesSuper || poolMentions(f_.pool, e_.names_.super->folded());
    fn->becomeKind(ObjectKind::Function, std::move(state));
    // The function and its prototype object point at each other. Such a cycle is no problem for
    // the tracing collector, and both links are marked Hidden.
    fn->put(e_.heap_, e_.names_.prototype, Value::object(proto), attr::Hidden);
    proto->put(e_.heap_, e_.names_.constructor, Value::object(fn), attr::Hidden);
    if (code->name && code->name->length() > 0) {
        push(Value::object(fn));  // rooted while it is stored
        defineLocal(code->name, Value::object(fn), false);
        drop(1);
    } else {
        push(Value::object(fn));
    }
}

// ---- timelines ----

void Machine::gotoFrame(Object* clip, const Value& frame, bool play, std::uint32_t bias) {
    // Moves a clip to a frame given by label or number and then starts or stops it. Script counts
    // frames from 1 and the host from 0, so frame 3 with bias 0 becomes index 2. The bias is added
    // to numbers but not to labels.
    ClipHost* host = e_.host_;
    if (!host || !clip || !clip->isClip()) return;
    // Takes an index counted from 0. An index past the end goes to the last frame: with 10 frames,
    // frame 50 arrives as 49 and becomes 9. A clip without frames is left alone, which also keeps
    // count - 1 from wrapping around.
    auto go = [&](Object* c, std::int64_t index) {
        const std::uint32_t count = host->frameCount(*c);
        if (count == 0) return;
        if (index < 0) return;
        if (index >= count) index = count - 1;
        host->gotoFrame(*c, static_cast<std::uint32_t>(index));
        if (play) {
            host->play(*c);
        } else {
            host->stop(*c);
        }
    };
    if (frame.isString()) {
        std::u16string_view text = frame.asString()->text();
        Object* c = clip;
        // Text before the last colon is the path of another clip, and what follows is the label or
        // number within it. If the path leads to no clip, nothing moves.
        const std::size_t colon = text.rfind(u':');
        if (colon != std::u16string_view::npos) {
            c = resolvePath(text.substr(0, colon));
            text = text.substr(colon + 1);
            if (!c || !c->isClip()) return;
        }
        const std::int64_t label = host->frameOfLabel(*c, text);
        if (label >= 0) {
            go(c, label);
            return;
        }
        // A label takes precedence, so a frame labeled "5" is found before frame number 5. Text
        // that is neither a label nor a whole number is ignored.
        const double n = parseNumber(text, 7);
        if (!std::isnan(n) && n == std::floor(n)) {
            const double index = n + bias;
            if (index >= 1) go(c, static_cast<std::int64_t>(std::min(index, 1e9)) - 1);
        }
        return;
    }
    const double index = e_.toInteger(frame) + bias;
    // The bound of 1e9 keeps the cast defined for huge numbers, and `go` then limits the index to
    // the real frame count. Results below 1 do nothing.
    if (index >= 1) go(clip, static_cast<std::int64_t>(std::min(index, 1e9)) - 1);
}

void Machine::doGotoFrame2(const Insn& insn) {
    const Value frame = pop();
    // gotoFrame works on a view of the string's characters while it resolves a path, which may run
    // script, so the popped string needs a root of its own.
    Rooted<Value> keep(e_.heap_, frame);
    gotoFrame(f_.target, frame, insn.flags & 1, (insn.flags & 2) ? insn.u16 : 0);
}

// Both operands are converted to strings even when there is no clip to pass them to, so script run
// by the conversions behaves the same with and without a host. Each string replaces its operand,
// which roots it while the other one is converted.
void Machine::doGetUrl2(const Insn& insn) {
    const std::size_t i = need(2);
    String* url = e_.toString(st_[i]);
    st_[i] = Value::string(url);
    String* window = e_.toString(st_[i + 1]);
    st_[i + 1] = Value::string(window);
    if (e_.host_ && f_.target && f_.target->isClip()) {
        e_.host_->getUrl(*f_.target, url->text(), window->text(), insn.flags >> 6, insn.flags & 2, insn.flags & 1);
    }
    drop(2);
}

// Reads a numbered clip property. An empty path means the current target. The result is undefined
// if the target is no clip, there is no host, or the number lies outside 0 to 21.
void Machine::doGetProperty() {
    const std::size_t i = need(2);
    Object* clip = nullptr;
    if (st_[i].isString() && st_[i].asString()->length() == 0) {
        clip = f_.target;
    } else {
        clip = clipTarget(st_[i]);
    }
    const double index = e_.toInteger(st_[i + 1]);
    Value v;
    if (clip && clip->isClip() && e_.host_ && index >= 0 && index <= 21) {
        v = e_.host_->getProperty(*clip, static_cast<int>(index));
    }
    replace(2, v);
}

// Counterpart of doGetProperty with the same rules for target and number. A store that cannot be
// made is ignored, and the operands are removed either way.
void Machine::doSetProperty() {
    const std::size_t i = need(3);
    Object* clip = nullptr;
    if (st_[i].isString() && st_[i].asString()->length() == 0) {
        clip = f_.target;
    } else {
        clip = clipTarget(st_[i]);
    }
    const double index = e_.toInteger(st_[i + 1]);
    if (clip && clip->isClip() && e_.host_ && index >= 0 && index <= 21) {
        e_.host_->setProperty(*clip, static_cast<int>(index), st_[i + 2]);
    }
    drop(3);
}

// Cuts a piece out of a string, with positions counted from 1. For "hello", start 2 and count 3,
// `from` is 1, four characters remain and three are taken: "ell". A start below 1 counts as 1, and
// a negative count takes all the rest.
void Machine::doStringExtract(bool) {
    const std::size_t i = need(3);
    String* s = e_.toString(st_[i]);
    st_[i] = Value::string(s);
    double start = e_.toInteger(st_[i + 1]);
    double count = e_.toInteger(st_[i + 2]);
    const std::u16string& text = s->text();
    if (start < 1) start = 1;
    // The limit is applied before the cast, so a start far past the end becomes text.size() and
    // gives an empty string.
    const std::size_t from = static_cast<std::size_t>(std::min<double>(start - 1, static_cast<double>(text.size())));
    std::size_t take = text.size() - from;
    if (count >= 0 && count < static_cast<double>(take)) take = static_cast<std::size_t>(count);
    replace(3, e_.str(text.substr(from, take)));
}

void Machine::doWith(const Insn& insn, std::uint32_t&) {
    if (f_.slotCode) materialize();  // the object goes in front of the locals
    Value v = pop();
    Object* o = v.objectOrNull();
    // A number, string or boolean gets a wrapper object, so that its members can be found as scope
    // names.
    if (!o && !v.isNullish()) o = newWrapper(e_, v);
    Region r{};
    r.kind = Region::With;
    r.start = insn.offset + 5;
    r.end = insn.b;
    // Saved before the new scope is put in front, and after the locals were materialized above, so
    // leaving the region brings back a chain that includes them.
    r.savedScope = f_.scope;
    // For null and undefined no scope is added, but the region is still pushed. The body runs with
    // the scopes it had, and leaving it needs no special case.
    if (o) f_.scope = e_.heap_.make<Scope>(o, f_.scope);
    f_.regions.push_back(r);
}

// Does no more than record the try body as a region, and execution simply continues with the next
// instruction. The saved scope and stack height are what handleThrow returns to, so partly
// evaluated expressions in the body do not leave operands behind.
void Machine::doTry(const Insn& insn, std::uint32_t&) {
    const TryCode& t = f_.block->tries[insn.a];
    Region r{};
    r.kind = Region::TryBody;
    r.start = t.tryStart;
    r.end = t.catchStart;
    r.tryCode = &t;
    r.savedScope = f_.scope;
    r.stackHeight = st_.size();
    f_.regions.push_back(r);
}

// Gives the subclass a fresh prototype object that inherits from the superclass's prototype. The
// old prototype object is replaced, so methods put on it earlier are no longer found through the
// class. If either operand is not an object, nothing changes.
void Machine::doExtends() {
    const std::size_t i = need(2);
    Object* sub = st_[i].objectOrNull();
    Object* super = st_[i + 1].objectOrNull();
    if (sub && super) {
        // Read before p is created, because it may call a getter and p has no root yet.
        const Value superProto = e_.getMember(st_[i + 1], e_.names_.prototype);
        Object* p = e_.newObject(superProto.objectOrNull());
        // This link is where superOf finds the parent constructor.
        p->put(e_.heap_, e_.names_.constructor2, Value::object(super), attr::Hidden);
        sub->put(e_.heap_, e_.names_.prototype, Value::object(p), attr::Hidden);
    }
    drop(2);
}

void Machine::doImplements() {
    const std::uint32_t n = wordCount(st_[need(2)]);
    const std::size_t first = need(2 + n);
    Object* ctor = st_[first + n + 1].objectOrNull();
    if (ctor) {
        // Holds bare pointers, which the collector does not see. The interface objects stay alive
        // through their stack slots, so the stack is cut back after the list has been handed over.
        std::vector<Object*> list;
        // i1 is nearest the count.
        for (std::uint32_t k = 1; k <= n; ++k) {
            if (Object* i = st_[first + n - k].objectOrNull()) list.push_back(i);
        }
        // The interfaces are recorded on the constructor's prototype object, not on the
        // constructor. If there is no such object, the list is dropped.
        const Value proto = e_.getMember(Value::object(ctor), e_.names_.prototype);
        if (Object* p = proto.objectOrNull()) p->setInterfaces(std::move(list));
    }
    st_.resize(first);
}

void Machine::doFSCommand2() {
    const std::size_t top = need(1);
    const std::uint32_t c = wordCount(st_[top]);
    const std::size_t first = need(1 + c);
    // Without a handset every command is unsupported; the date and time ones answer.
    Value result = Value::number(-1);
    // The count includes the command name, which lies directly below it. With a count of 0 there
    // is no command and the answer stays -1.
    if (c >= 1) {
        const std::u16string command = e_.toText(st_[first + c - 1]);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        struct Answer {
            const char16_t* name;
            int value;
        };
        // The C library counts months from 0 and years from 1900, hence the two corrections; the
        // weekday is passed on as it is, with Sunday as 0.
        const Answer answers[] = {
            {u"getdateday", local.tm_mday},       {u"getdatemonth", local.tm_mon + 1},
            {u"getdateyear", local.tm_year + 1900}, {u"getdateweekday", local.tm_wday},
            {u"gettimehours", local.tm_hour},     {u"gettimeminutes", local.tm_min},
            {u"gettimeseconds", local.tm_sec},
        };
        for (const Answer& a : answers) {
            if (asciiCaselessEquals(command, a.name)) result = Value::number(a.value);
        }
    }
    st_.resize(first);
    push(result);
}

// ---- regions ----

void Machine::enterFinally(Region& from, Region::Completion how, const Value& pending, std::uint32_t resume,
                           std::uint32_t& pc) {
    // Replaces the try or catch region by one for its finally body and moves pc there. The new
    // region remembers what was under way (normal end, branch, return or throw) so that
    // leaveRegions can carry it out when the body ends.
    const TryCode* t = from.tryCode;
    Region r{};
    r.kind = Region::FinallyBody;
    r.start = t->finallyStart;
    r.end = t->end;
    r.tryCode = t;
    r.savedScope = from.savedScope;
    r.stackHeight = from.stackHeight;
    r.completion = how;
    r.pending = pending;
    r.resume = resume;
    // `from` refers to the last element of this very vector, so everything needed from it has been
    // copied into r before it is removed.
    f_.regions.pop_back();
    f_.regions.push_back(r);
    // Regions hold byte offsets while pc is an index into the decoded instructions; at() converts
    // one into the other.
    pc = f_.block->at(t->finallyStart);
}

// Called when the next instruction lies outside the innermost region, whether control ran off its
// end or branched away. Regions are closed from the inside out until one contains the offset. A
// finally body on the way takes over pc, and the original destination waits in its region.
bool Machine::leaveRegions(std::uint32_t offset, std::uint32_t& pc) {
    while (!f_.regions.empty()) {
        Region& r = f_.regions.back();
        if (offset >= r.start && offset < r.end) return false;
        const TryCode* t = r.tryCode;
        switch (r.kind) {
        case Region::With:
            f_.scope = r.savedScope;
            f_.regions.pop_back();
            break;
        case Region::TryBody:
        case Region::CatchBody: {
            // Arriving exactly at the end counts as finishing normally, and any other offset
            // outside is a branch. For a try body covering 10 to 20, offset 20 is the normal end
            // while 40 is a branch, which has to run the finally body before it may continue.
            const bool normalEnd = offset == r.end;
            const bool hasFinally = t->flags & 2;
            if (hasFinally) {
                // For a branch pc already holds the destination, so it is saved as the point to
                // resume at once the finally body is done.
                enterFinally(r, normalEnd ? Region::Normal : Region::Branch, Value(),
                             normalEnd ? f_.block->at(t->end) : pc, pc);
                return true;
            }
            f_.regions.pop_back();
            if (normalEnd && r.kind == Region::TryBody) {
                pc = f_.block->at(t->end);
                return true;
            }
            break;
        }
        case Region::FinallyBody: {
            // Copied because the region is removed on the next line while its pending value and
            // completion are still needed.
            const Region done = r;
            f_.regions.pop_back();
            if (offset != done.end) break;  // a branch out of the finally body wins
            switch (done.completion) {
            case Region::Normal:
                break;
            case Region::Branch:
                pc = done.resume;
                return true;
            case Region::Return:
                // The return goes on outward, and an enclosing try may have a finally body of its
                // own to run first. When none is left, the frame is told to end with the saved
                // value.
                if (!handleReturn(done.pending, pc)) {
                    returnNow_ = true;
                    returned_ = done.pending;
                }
                return true;
            case Region::Throw:
                // Throws again from within the loop's try block. This region is already gone, so
                // handleThrow continues with the regions around it.
                e_.thrown_ = done.pending;
                throw ScriptThrow{};
            }
            break;
        }
        }
    }
    return false;
}

// Looks for a handler of the exception in e_.thrown_, from the inside out. True means that pc now
// points at a catch or finally body. False means this frame has none, and thrown_ is still set for
// the caller.
bool Machine::handleThrow(std::uint32_t& pc) {
    while (!f_.regions.empty()) {
        Region& r = f_.regions.back();
        const TryCode* t = r.tryCode;
        if (r.kind == Region::With) {
            f_.scope = r.savedScope;
            f_.regions.pop_back();
            continue;
        }
        // An exception inside a finally body replaces the return, branch or exception that was
        // waiting there, so the region is dropped together with its pending value.
        if (r.kind == Region::FinallyBody) {
            f_.scope = r.savedScope;
            f_.regions.pop_back();
            continue;
        }
        f_.scope = r.savedScope;
        // Returns to the stack height at entry to the try. The height is never raised by this, and
        // it stays at or above the frame's base.
        st_.resize(std::max(f_.stackBase, std::min(st_.size(), r.stackHeight)));
        // Bit 0 says that there is a catch body. It is used for exceptions from the try body
        // alone; one thrown inside the catch body must not enter the same catch again and goes on
        // to finally or outward.
        if (r.kind == Region::TryBody && (t->flags & 1)) {
            const Value thrown = e_.thrown_;
            // The catch body becomes a region of its own with the same saved scope and height, so
            // a finally body still runs when the catch ends, branches, returns or throws.
            Region c = r;
            c.kind = Region::CatchBody;
            c.start = t->catchStart;
            c.end = t->finallyStart;
            f_.regions.pop_back();
            f_.regions.push_back(c);
            push(thrown);  // rooted while it is stored
            // Bit 2 chooses where the exception goes: into a register, or into a variable defined
            // by name.
            if (t->flags & 4) {
                setReg(t->catchRegister, thrown);
            } else {
                defineLocal(t->catchName, thrown, false);
            }
            drop(1);
            e_.thrown_ = Value();
            pc = f_.block->at(t->catchStart);
            return true;
        }
        if (t->flags & 2) {
            // With no catch to take it, the exception is parked in the finally region and thrown
            // again when that body ends. thrown_ is cleared so that the finally body runs without
            // a current exception.
            const Value thrown = e_.thrown_;
            e_.thrown_ = Value();
            enterFinally(r, Region::Throw, thrown, 0, pc);
            return true;
        }
        f_.regions.pop_back();
    }
    return false;
}

// Unwinds the regions for a return. True means a finally body has to run first and pc points at
// it, with v kept in its region; false means that no region is left and the frame may end.
bool Machine::handleReturn(const Value& v, std::uint32_t& pc) {
    while (!f_.regions.empty()) {
        Region& r = f_.regions.back();
        // Returning from inside a finally body discards whatever that body had pending, so the
        // newer return wins.
        if (r.kind == Region::With || r.kind == Region::FinallyBody) {
            f_.scope = r.savedScope;
            f_.regions.pop_back();
            continue;
        }
        if (r.tryCode->flags & 2) {
            enterFinally(r, Region::Return, v, 0, pc);
            return true;
        }
        f_.scope = r.savedScope;
        f_.regions.pop_back();
    }
    return false;
}

// ---- the loop ----

Value Machine::run() {
    // The outer loop exists to enter the try block again after a script exception has been handled
    // and pc moved. ScriptAbort is not caught, so an abort passes through this frame without
    // running its catch or finally bodies.
    const Block& block = *f_.block;
    const Insn* code = block.code.data();
    std::uint32_t pc = 0;
    for (;;) {
        try {
            for (;;) {
                const Insn& insn = code[pc];
                if (!f_.regions.empty()) {
                    const Region& r = f_.regions.back();
                    // Tested before the instruction runs, so it covers jumps out of a region as
                    // well as running off its end. leaveRegions may change pc, so the instruction
                    // is fetched and tested again afterwards.
                    if (insn.offset < r.start || insn.offset >= r.end) {
                        leaveRegions(insn.offset, pc);
                        if (returnNow_) return returned_;
                        continue;
                    }
                }
                if (++e_.actionsSinceCheck_ >= TIME_CHECK_EVERY) {
                    e_.actionsSinceCheck_ = 0;
                    if (e_.pendingAbort_ != AbortReason::None) {
                        // The request is cleared as it is taken, so one request stops one run and
                        // does not abort the next as well.
                        throw ScriptAbort{std::exchange(e_.pendingAbort_, AbortReason::None)};
                    }
                    e_.checkTime();
                }
                // Advanced before execution, so a jump just overwrites pc, and "backward" can be
                // tested as a target below it, which includes an instruction that jumps to itself.
                ++pc;
                // Skipped instructions are counted down one by one. End is exempt, so a skip count
                // larger than the rest of the block cannot carry pc past its last instruction.
                if (skip_ > 0 && insn.code != op::End) {
                    --skip_;
                    continue;
                }
                // The actions of tight loops and calls are handled here; the rest out of line.
                switch (insn.code) {
                case op::Push: {
                    const PushItem* items = f_.block->pushes.data() + insn.a;
                    // One test covers all items of the instruction, which is why the loop below
                    // pushes directly.
                    if (st_.size() + insn.b > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
                    for (std::uint32_t k = 0; k < insn.b; ++k) {
                        const PushItem& item = items[k];
                        switch (item.kind) {
                        case PushItem::Literal:
                            st_.push_back(item.value);
                            break;
                        case PushItem::Register:
                            st_.push_back(reg(item.index));
                            break;
                        case PushItem::Constant:
                            // The constant was already looked up for the pool this item expects.
                            // If another pool is in force, the index is looked up in that one, and
                            // an index beyond its end, or having no pool at all, gives undefined.
                            if (item.expectedPool == f_.pool && item.expectedPool) {
                                st_.push_back(item.value);
                            } else if (f_.pool && item.index < f_.pool->entries.size()) {
                                st_.push_back(Value::string(f_.pool->entries[item.index]));
                            } else {
                                st_.push_back(Value());
                            }
                            break;
                        }
                    }
                    break;
                }
                case op::Pop:
                    pop();
                    break;
                case op::PushDuplicate: {
                    const std::size_t i = need(1);
                    push(st_[i]);
                    break;
                }
                case op::StackSwap: {
                    const std::size_t i = need(2);
                    std::swap(st_[i], st_[i + 1]);
                    break;
                }
                case op::StoreRegister: {
                    const std::size_t i = need(1);
                    // The value is copied and stays on the stack, since the surrounding expression
                    // may still use it.
                    setReg(insn.flags, st_[i]);
                    break;
                }
                case op::Add2:
                    doAdd2();
                    break;
                case op::Equals2: {
                    const std::size_t i = need(2);
                    const bool r = e_.equals(st_[i], st_[i + 1]);
                    replace(2, Value::boolean(r));
                    break;
                }
                case op::StrictEquals: {
                    const std::size_t i = need(2);
                    const bool r = Engine::strictEquals(st_[i], st_[i + 1]);
                    replace(2, Value::boolean(r));
                    break;
                }
                case op::Less2:
                    doLess2(false);
                    break;
                case op::Greater:
                    doLess2(true);
                    break;
                case op::Not: {
                    const std::size_t i = need(1);
                    st_[i] = truth(!e_.toBoolean(st_[i]));
                    break;
                }

                case op::GetVariable: {
                    const std::size_t i = need(1);
                    String* name = e_.toName(st_[i]);
                    // The name takes the slot so that it survives a getter called during the
                    // lookup.
                    st_[i] = Value::string(name);
                    const Value v = getVariable(name);
                    st_[i] = v;
                    break;
                }
                case op::SetVariable: {
                    const std::size_t i = need(2);
                    String* name = e_.toName(st_[i]);
                    st_[i] = Value::string(name);
                    setVariable(name, st_[i + 1]);
                    drop(2);
                    break;
                }
                case op::DefineLocal: {
                    const std::size_t i = need(2);
                    String* name = e_.toName(st_[i]);
                    st_[i] = Value::string(name);
                    defineLocal(name, st_[i + 1], false);
                    drop(2);
                    break;
                }
                case op::GetMember:
                    doGetMember();
                    break;
                case op::SetMember:
                    doSetMember();
                    break;
                case op::CallFunction:
                    doCallFunction();
                    break;
                case op::CallMethod:
                    doCallMethod();
                    break;
                case op::Jump:
                    // Backward branches are a point where garbage may be collected: a loop that
                    // allocates passes here on each round, and between instructions the live
                    // values are in the stack, the registers and the frames.
                    if (insn.a < pc && e_.heap_.wantsCollection()) e_.collectGarbage();
                    pc = insn.a;
                    break;
                case op::If: {
                    const Value c = pop();
                    if (e_.toBoolean(c)) {
                        // The same collection point for conditional loops. It is reached when the
                        // branch is taken backward, so leaving a loop does not trigger it.
                        if (insn.a < pc && e_.heap_.wantsCollection()) e_.collectGarbage();
                        pc = insn.a;
                    }
                    break;
                }

                case op::Add:
                case op::Subtract:
                case op::Multiply:
                case op::Divide:
                case op::Modulo: {
                    const std::size_t i = need(2);
                    // Plain doubles need no root, so the left result can wait in a local while the
                    // right operand is converted.
                    const double x = e_.toNumber(st_[i]);
                    const double y = e_.toNumber(st_[i + 1]);
                    double r = 0;
                    switch (insn.code) {
                    case op::Add:
                        r = x + y;
                        break;
                    case op::Subtract:
                        r = x - y;
                        break;
                    case op::Multiply:
                        r = x * y;
                        break;
                    case op::Divide:
                        if (y == 0 && f_.version < 5) {
                            // Below version 5 a division by zero gives this text instead of
                            // infinity or NaN. The result is already on the stack, so the jump
                            // passes over the numeric push after the switch.
                            replace(2, e_.str("#ERROR#"));
                            goto next;
                        }
                        r = x / y;
                        break;
                    default:
                        // The result takes the sign of the left operand: -5 modulo 3 is -2. A
                        // right operand of 0 gives NaN.
                        r = std::fmod(x, y);
                        break;
                    }
                    drop(2);
                    // Two operands were just removed, so there is room for one without a limit
                    // check.
                    st_.push_back(Value::number(r));
                    break;
                }
                case op::Increment:
                case op::Decrement: {
                    const std::size_t i = need(1);
                    const double x = e_.toNumber(st_[i]);
                    st_[i] = Value::number(insn.code == op::Increment ? x + 1 : x - 1);
                    break;
                }
                case op::Equals: {
                    const std::size_t i = need(2);
                    const double x = e_.toNumber(st_[i]);
                    const double y = e_.toNumber(st_[i + 1]);
                    replace(2, truth(x == y));
                    break;
                }
                case op::Less: {
                    const std::size_t i = need(2);
                    const double x = e_.toNumber(st_[i]);
                    const double y = e_.toNumber(st_[i + 1]);
                    replace(2, truth(x < y));
                    break;
                }
                case op::NewObject:
                    doNew(false);
                    break;
                case op::NewMethod:
                    doNew(true);
                    break;
                case op::InitObject:
                    doInitObject();
                    break;
                case op::InitArray:
                    doInitArray();
                    break;
                case op::Return: {
                    const Value v = pop();
                    push(v);  // rooted while a finally body runs
                    if (handleReturn(v, pc)) {
                        // The finally region now holds the value and Frame::trace marks it there,
                        // so the copy on the stack can go and the body starts at the height it
                        // expects.
                        drop(1);
                        break;
                    }
                    returned_ = v;
                    return returned_;
                }
                default:
                    if (!execute(insn, pc)) return returned_;
                    break;
                }
            next:;
            }
        } catch (const ScriptThrow&) {
            // With no handler in this frame the exception travels on to the calling frame's loop,
            // and the Leave guard in callScript cleans up on the way.
            if (!handleThrow(pc)) throw;
        }
    }
}

// One instruction; pc already points at the next. False when the frame ends.
bool Machine::execute(const Insn& insn, std::uint32_t& pc) {
    // These are read once for the instruction. `clip` is true if there is a host and the current
    // target is a clip, and timeline actions quietly do nothing when it is false.
    ClipHost* host = e_.host_;
    Object* target = f_.target;
    const bool clip = host && target && target->isClip();
    switch (insn.code) {
    case op::End:
        returned_ = Value();
        return false;

    // ---- timeline ----
    case op::NextFrame:
        if (clip) {
            // Playback stops even on the last frame, where there is nothing to move to. With 10
            // frames, index 9 stays because 9 + 1 is not below 10.
            host->stop(*target);
            const std::uint32_t frame = host->currentFrame(*target);
            if (frame + 1 < host->frameCount(*target)) host->gotoFrame(*target, frame + 1);
        }
        break;
    case op::PreviousFrame:
        if (clip) {
            host->stop(*target);
            const std::uint32_t frame = host->currentFrame(*target);
            if (frame > 0) host->gotoFrame(*target, frame - 1);
        }
        break;
    case op::Play:
        if (clip) host->play(*target);
        break;
    case op::Stop:
        if (clip) host->stop(*target);
        break;
    case op::ToggleQuality:
    case op::StopSounds:
    case op::StrictMode:
    case op::EndDrag:
        if (insn.code == op::EndDrag && host) host->endDrag();
        break;
    case op::GotoFrame:
        // A frame number past the end is ignored here, while GotoFrame2 goes to the last frame
        // instead. Whether the clip plays or stands still is not touched.
        if (clip && insn.u16 < host->frameCount(*target)) host->gotoFrame(*target, insn.u16);
        break;
    case op::GoToLabel:
        if (clip) {
            const std::int64_t frame = host->frameOfLabel(*target, f_.block->strings[insn.a]->text());
            if (frame >= 0) host->gotoFrame(*target, static_cast<std::uint32_t>(frame));
        }
        break;
    case op::GetUrl:
        if (clip) {
            host->getUrl(*target, f_.block->strings[insn.a]->text(), f_.block->strings[insn.b]->text(), 0, false,
                         false);
        }
        break;
    case op::WaitForFrame:
        // The number in the record counts from 0, so with 10 frames a 10 skips. WaitForFrame2
        // takes its number from the stack and counts from 1, so there 10 is still within range and
        // 11 skips.
        if (clip && insn.u16 >= host->frameCount(*target)) skip_ = insn.flags;
        break;
    case op::WaitForFrame2: {
        const Value frame = pop();
        if (clip) {
            const double n = e_.toInteger(frame);
            if (n < 1 || n > host->frameCount(*target)) skip_ = insn.flags;
        }
        break;
    }
    case op::SetTarget: {
        const std::u16string& path = f_.block->strings[insn.a]->text();
        // An empty path returns to the timeline the block started on. A path that leads nowhere
        // leaves the current target as it was.
        if (path.empty()) {
            f_.target = f_.original;
        } else if (Object* t = resolvePath(path)) {
            f_.target = t;
        }
        break;
    }
    case op::SetTarget2: {
        const Value t = pop();
        if (t.isString() && t.asString()->length() == 0) {
            f_.target = f_.original;
        } else if (Object* o = clipTarget(t)) {
            f_.target = o;
        }
        break;
    }
    case op::GotoFrame2:
        doGotoFrame2(insn);
        break;
    case op::GetUrl2:
        doGetUrl2(insn);
        break;
    case op::GetProperty:
        doGetProperty();
        break;
    case op::SetProperty:
        doSetProperty();
        break;
    case op::CloneSprite: {
        const std::size_t i = need(3);
        if (host) {
            Object* source = clipTarget(st_[i]);
            String* name = e_.toString(st_[i + 1]);
            st_[i + 1] = Value::string(name);
            const double depth = e_.toNumber(st_[i + 2]);
            if (source && source->isClip()) host->cloneSprite(*source, name->text(), depth);
        }
        drop(3);
        break;
    }
    case op::RemoveSprite: {
        const Value t = pop();
        // Resolving a path can run script, and the popped value is no longer on the stack to keep
        // it alive.
        Rooted<Value> keep(e_.heap_, t);
        if (Object* o = host ? clipTarget(t) : nullptr; o && o->isClip()) host->removeSprite(*o);
        break;
    }
    case op::StartDrag: {
        const std::size_t i = need(3);
        Rooted<Value> t(e_.heap_, st_[i]);
        const bool lock = e_.toBoolean(st_[i + 1]);
        const bool constrain = e_.toBoolean(st_[i + 2]);
        drop(3);
        double bounds[4] = {0, 0, 0, 0};
        if (constrain) {
            const std::size_t b = need(4);
            for (int k = 0; k < 4; ++k) bounds[k] = e_.toNumber(st_[b + static_cast<std::size_t>(k)]);
            drop(4);
        }
        Object* o = host ? clipTarget(t) : nullptr;
        if (o && o->isClip()) host->startDrag(*o, lock, constrain ? bounds : nullptr);
        break;
    }
    case op::Call: {
        const Value frame = pop();
        Rooted<Value> keep(e_.heap_, frame);
        if (!clip) break;
        Object* c = target;
        // Stays -1 until a frame is found, and the range test at the end then rejects it. As in
        // gotoFrame, a label is tried before a number, and numbers count from 1; here a number
        // past the end does nothing.
        std::int64_t index = -1;
        if (frame.isString()) {
            std::u16string_view text = frame.asString()->text();
            const std::size_t colon = text.rfind(u':');
            if (colon != std::u16string_view::npos) {
                c = resolvePath(text.substr(0, colon));
                text = text.substr(colon + 1);
            }
            if (!c || !c->isClip()) break;
            index = host->frameOfLabel(*c, text);
            if (index < 0) {
                const double n = parseNumber(text, 7);
                if (n >= 1 && n == std::floor(n)) index = static_cast<std::int64_t>(std::min(n, 1e9)) - 1;
            }
        } else {
            const double n = e_.toInteger(frame);
            if (n >= 1) index = static_cast<std::int64_t>(std::min(n, 1e9)) - 1;
        }
        if (index >= 0 && index < host->frameCount(*c)) host->callFrame(*c, static_cast<std::uint32_t>(index));
        break;
    }
    case op::TargetPath: {
        const Value v = pop();
        Object* o = v.objectOrNull();
        if (o && o->isClip() && host) {
            push(e_.str(host->dotPath(*o)));
        } else {
            push(Value());
        }
        break;
    }

    // ---- stack ----
    case op::ConstantPool:
        // Replaces the pool for constants pushed from now on. The owner is remembered next to the
        // plain pointer so that functions defined later can share the pool and keep it alive.
        f_.poolOwner = &f_.block->pools[insn.a];
        f_.pool = f_.poolOwner->get();
        break;

    // ---- arithmetic ----
    case op::BitAnd:
    case op::BitOr:
    case op::BitXor:
    case op::BitLShift:
    case op::BitRShift:
    case op::BitURShift: {
        // Operands become 32-bit integers, and shift counts use their low five bits, so shifting 1
        // left by 33 gives 2.
        const std::size_t i = need(2);
        const double xn = e_.toNumber(st_[i]);
        const double yn = e_.toNumber(st_[i + 1]);
        const std::int32_t x = toInt32Value(xn);
        const std::uint32_t y = toUint32Value(yn);
        double r = 0;
        switch (insn.code) {
        case op::BitAnd:
            r = x & static_cast<std::int32_t>(y);
            break;
        case op::BitOr:
            r = x | static_cast<std::int32_t>(y);
            break;
        case op::BitXor:
            r = x ^ static_cast<std::int32_t>(y);
            break;
        case op::BitLShift:
            // Shifted as unsigned and then read as signed, so a bit that reaches the top makes the
            // result negative: 1 shifted by 31 gives -2147483648.
            r = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << (y & 31));
            break;
        case op::BitRShift:
            r = x >> (y & 31);
            break;
        default:
            // The one shift with an unsigned result: -1 shifted by 0 gives 4294967295, which a
            // signed 32-bit result could not hold.
            r = static_cast<double>(toUint32Value(xn) >> (y & 31));
            break;
        }
        drop(2);
        st_.push_back(Value::number(r));
        break;
    }
    case op::ToInteger: {
        const std::size_t i = need(1);
        st_[i] = Value::number(e_.toInt32(st_[i]));
        break;
    }
    case op::ToNumber: {
        const std::size_t i = need(1);
        st_[i] = Value::number(e_.toNumber(st_[i]));
        break;
    }
    case op::ToString: {
        const std::size_t i = need(1);
        st_[i] = Value::string(e_.toString(st_[i]));
        break;
    }
    case op::TypeOf: {
        const std::size_t i = need(1);
        st_[i] = Value::string(e_.typeOf(st_[i]));
        break;
    }

    // ---- comparison and logic ----
    case op::StringEquals:
    case op::StringLess:
    case op::StringGreater: {
        const std::size_t i = need(2);
        String* x = e_.toString(st_[i]);
        st_[i] = Value::string(x);
        String* y = e_.toString(st_[i + 1]);
        st_[i + 1] = Value::string(y);
        bool r = false;
        if (insn.code == op::StringEquals) {
            r = x->text() == y->text();
        } else if (insn.code == op::StringLess) {
            r = x->text() < y->text();
        } else {
            r = x->text() > y->text();
        }
        replace(2, insn.code == op::StringGreater ? Value::boolean(r) : truth(r));
        break;
    }
    case op::And:
    case op::Or: {
        const std::size_t i = need(2);
        // Both operands were evaluated before this action, so both are converted and there is no
        // short circuit.
        const bool x = e_.toBoolean(st_[i]);
        const bool y = e_.toBoolean(st_[i + 1]);
        replace(2, truth(insn.code == op::And ? (x && y) : (x || y)));
        break;
    }
    case op::StringAdd: {
        const std::size_t i = need(2);
        String* x = e_.toString(st_[i]);
        st_[i] = Value::string(x);
        String* y = e_.toString(st_[i + 1]);
        st_[i + 1] = Value::string(y);
        e_.heap_.require((x->length() + y->length()) * sizeof(char16_t));
        replace(2, e_.str(x->text() + y->text()));
        break;
    }
    case op::StringLength:
    case op::MBStringLength: {
        const std::size_t i = need(1);
        String* s = e_.toString(st_[i]);
        double n = static_cast<double>(s->length());
        // For the three characters a, é and € this gives 1 + 1 + 2 = 4 below version 6. From
        // version 6 on, and for MBStringLength in any version, the result is 3.
        if (insn.code == op::StringLength && f_.version < 6) {
            // Bytes in the code page: characters past Latin-1 take two.
            n = 0;
            for (char16_t c : s->text()) n += c > 0xFF ? 2 : 1;
        }
        st_[i] = Value::number(n);
        break;
    }
    case op::StringExtract:
    case op::MBStringExtract:
        doStringExtract(insn.code == op::MBStringExtract);
        break;
    case op::CharToAscii:
    case op::MBCharToAscii: {
        const std::size_t i = need(1);
        String* s = e_.toString(st_[i]);
        double code = s->length() == 0 ? 0 : s->text()[0];
        // Below version 6 a character past 0xFF yields its high byte, in keeping with the two-byte
        // count used for StringLength: U+3042 gives 48. An empty string gives 0.
        if (insn.code == op::CharToAscii && f_.version < 6 && code > 0xFF) code = static_cast<int>(code) >> 8;
        st_[i] = Value::number(code);
        break;
    }
    case op::AsciiToChar:
    case op::MBAsciiToChar: {
        const std::size_t i = need(1);
        const double n = e_.toInteger(st_[i]);
        char16_t c = toUint16Value(n);
        if (insn.code == op::AsciiToChar && f_.version < 6) c = static_cast<char16_t>(c & 0xFF);
        // Code 0 gives the empty string and not a string holding a null character. Below version 6
        // the mask above has already cut the code to one byte, so 321 gives "A" (65).
        st_[i] = c == 0 ? Value::string(e_.names_.empty) : e_.str(std::u16string(1, c));
        break;
    }

    // ---- variables and members ----
    case op::DefineLocal2: {
        const std::size_t i = need(1);
        String* name = e_.toName(st_[i]);
        st_[i] = Value::string(name);
        defineLocal(name, Value(), true);
        drop(1);
        break;
    }
    case op::Delete: {
        const std::size_t i = need(2);
        String* name = e_.toName(st_[i + 1]);
        bool removed = false;
        if (Object* o = st_[i].objectOrNull()) {
            // Array elements are not ordinary properties and are removed through the array's own
            // state. The result says whether the element existed; an operand that is not an object
            // gives false.
            if (ArrayState* a = o->array(); a && name->arrayIndex() >= 0) {
                const auto index = static_cast<std::uint32_t>(name->arrayIndex());
                removed = a->has(index);
                a->remove(index);
            } else {
                removed = o->remove(name, f_.version);
            }
        }
        replace(2, Value::boolean(removed));
        break;
    }
    case op::Delete2: {
        // Parameters held in slots cannot be deleted, so they are first turned into properties of
        // an activation object.
        if (f_.slotCode) materialize();
        const std::size_t i = need(1);
        String* name = e_.toName(st_[i]);
        bool removed = false;
        for (Scope* s = f_.scope; s; s = s->next) {
            if (s->object->findOwn(name, f_.version)) {
                // The innermost scope that has the name decides. If removal fails there the result
                // is false, and a variable of the same name further out is not touched.
                removed = s->object->remove(name, f_.version);
                break;
            }
        }
        replace(1, Value::boolean(removed));
        break;
    }
    case op::Enumerate: {
        // The object stays in its slot while its names are read, then null takes its place.
        const std::size_t i = need(1);
        String* name = e_.toName(st_[i]);
        st_[i] = Value::string(name);
        st_[i] = getVariable(name);
        std::vector<String*> names;
        if (Object* o = st_[i].objectOrNull()) names = e_.enumerate(o);
        if (st_.size() + names.size() > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
        st_[i] = Value::null();
        // Pushed last to first, so the script pops the names in the order enumerate returned them
        // and then meets the null, which marks the end. A value without names leaves just that
        // null.
        for (std::size_t k = names.size(); k-- > 0;) st_.push_back(Value::string(names[k]));
        break;
    }
    case op::Enumerate2: {
        const std::size_t i = need(1);
        const Value v = st_[i];
        Object* o = v.objectOrNull();
        std::vector<String*> names;
        if (o) names = e_.enumerate(o);
        if (st_.size() + names.size() > STACK_LIMIT) throw ScriptAbort{AbortReason::StackOverflow};
        st_[i] = Value::null();
        for (std::size_t k = names.size(); k-- > 0;) st_.push_back(Value::string(names[k]));
        break;
    }
    case op::InstanceOf: {
        const std::size_t i = need(2);
        const bool r = e_.instanceOf(st_[i], st_[i + 1].objectOrNull());
        replace(2, Value::boolean(r));
        break;
    }
    case op::CastOp: {
        const std::size_t i = need(2);
        // The constructor lies below the object here, the reverse of InstanceOf. The result is the
        // object itself if it is an instance, else null.
        const bool r = e_.instanceOf(st_[i + 1], st_[i].objectOrNull());
        replace(2, r ? st_[i + 1] : Value::null());
        break;
    }
    case op::ImplementsOp:
        doImplements();
        break;
    case op::Extends:
        doExtends();
        break;

    // ---- calls and functions ----
    case op::DefineFunction:
    case op::DefineFunction2:
        doDefineFunction(insn);
        break;
    case op::With:
        doWith(insn, pc);
        break;
    case op::Try:
        doTry(insn, pc);
        break;
    case op::Throw: {
        // The value travels in the engine, where handleThrow picks it up; the C++ exception
        // carries no data and serves as the signal to unwind.
        e_.thrown_ = pop();
        throw ScriptThrow{};
    }

    // ---- branches ----
    case op::Trace: {
        const std::size_t i = need(1);
        String* s = st_[i].isUndefined() ? e_.names_.undefined : e_.toString(st_[i]);
        st_[i] = Value::string(s);
        e_.trace(s->text());
        drop(1);
        break;
    }
    case op::GetTime:
        push(Value::number(std::floor(e_.clock_)));
        break;
    case op::RandomNumber: {
        const std::size_t i = need(1);
        // Gives a whole number from 0 to max - 1, so 6 yields 0 to 5. For a maximum of 1 or less
        // the answer is 0 and the generator is not used.
        const double max = e_.toInteger(st_[i]);
        double r = 0;
        if (max > 1) {
            // One generator for each thread, seeded the first time that thread needs it, so
            // engines on different threads do not share state.
            static thread_local std::mt19937_64 generator{std::random_device{}()};
            r = std::floor(std::uniform_real_distribution<double>(0, max)(generator));
            // Rounding can make the distribution return its upper bound, which would be one too
            // many.
            if (r >= max) r = max - 1;
        }
        st_[i] = Value::number(r);
        break;
    }
    case op::FSCommand2:
        doFSCommand2();
        break;
    default:
        // Unknown actions are skipped.
        break;
    }
    return true;
}

// ---- entry points ----

Value Interpreter::run(Engine& engine, Frame& frame) { return Machine(engine, frame).run(); }

// Runs a script function: it reserves registers, registers the frame, sets up scope, target and
// parameters, and then hands the frame to a Machine. fn must be a script function that has code.
// The caller keeps `args` rooted, because a collection may run before they are copied;
// doCallFunction and doCallMethod do so by leaving them on the stack.
Value Interpreter::callScript(Engine& e, Object* fn, const Value& self, std::span<const Value> args, Object* home,
                              Object* caller) {
    FunctionState* fs = fn->function();
    const FunctionCode& code = *fs->code;
    // The depth is raised before the Leave guard exists, so the two early exits have to lower it
    // themselves.
    if (++e.depth_ > e.maxDepth_) {
        --e.depth_;
        throw ScriptAbort{AbortReason::RecursionLimit};
    }
    Frame f;
    f.block = code.body.get();
    f.version = fs->version;
    f.function = fn;
    f.home = home;
    f.self = self;
    f.pool = fs->pool.get();
    f.poolOwner = &fs->pool;
    // The caller's operands, including the arguments, lie below this base, so the callee can
    // neither pop nor overwrite them.
    f.stackBase = e.stack_.size();
    f.registerBase = e.registers_.size();
    f.registerCount = code.v2 ? code.registerCount : 4;
    // Limits the registers of all active calls together to 1048576. Parameters are counted too
    // because they may need slots in the same vector.
    if (e.registers_.size() + f.registerCount + code.params.size() > (std::size_t{1} << 20)) {
        --e.depth_;
        throw ScriptAbort{AbortReason::StackOverflow};
    }
    e.registers_.resize(e.registers_.size() + f.registerCount);
    e.frames_.push_back(&f);
    // Undoes the set-up on every way out: return, script exception or abort. The caller then finds
    // the stack and the registers at the sizes it left, which its own base indexes rely on.
    struct Leave {
        Engine& e;
        Frame& f;
        ~Leave() {
            e.stack_.resize(std::max(f.stackBase, std::min(e.stack_.size(), f.stackBase)));
            e.registers_.resize(f.registerBase);
            e.frames_.pop_back();
            --e.depth_;
        }
    } leave{e, f};
    // Placed after the frame is registered, so fn, self and home are marked through it, and before
    // the activation is created, which at first only a local would hold.
    if (e.heap_.wantsCollection()) e.collectGarbage();

    const std::uint16_t flags = code.v2 ? code.flags : 0;
    const bool hasArguments = (!code.v2 || !(flags & SUPPRESS_ARGUMENTS)) && fs->namesArguments;
    const bool hasSuper = fs->version >= 6 && (!code.v2 || !(flags & SUPPRESS_SUPER)) && fs->namesSuper;
    // Preloading counts as well, since argumentsOf and superOf below need the state even when the
    // code does not mention the names.
    const bool keepsState = hasArguments || hasSuper || (flags & (PRELOAD_ARGUMENTS | PRELOAD_SUPER));
    Object* activation = nullptr;
    ActivationState* a = nullptr;
    if (keepsState) {
        // What `arguments` and `super` are made of is kept only when the code can name them.
        activation = e.newObject(nullptr, ObjectKind::Activation);
        auto state = std::make_unique<ActivationState>();
        a = state.get();
        a->function = fn;
        a->caller = caller;
        a->home = home;
        a->self = self;
        a->hasArguments = hasArguments;
        a->hasSuper = hasSuper;
        // The arguments are copied only if an `arguments` object can be asked for; otherwise the
        // parameters are all that is needed of them.
        if (hasArguments || (flags & PRELOAD_ARGUMENTS)) a->args.assign(args.begin(), args.end());
        activation->becomeKind(ObjectKind::Activation, std::move(state));
    } else {
        // The parameters live in the frame until the code needs an activation object.
        f.slotCode = &code;
        // Slots follow the registers directly: with registerBase 100, 4 registers and 2 parameters
        // they are 104 and 105. Shrinking the vector to registerBase on leaving therefore frees
        // both.
        f.slotBase = e.registers_.size();
        e.registers_.resize(e.registers_.size() + code.params.size());
    }
    f.activation = activation;
    // Without an activation the chain starts at the scope the function was defined in; materialize
    // puts one in front later if it is needed.
    f.scope = activation ? e.heap_.make<Scope>(activation, fs->scope) : fs->scope;
    // Timeline actions act on the innermost clip of the chain; without clips, on the timeline the
    // function was defined on.
    for (Scope* s = fs->scope; s; s = s->next) {
        if (s->object->isClip()) {
            f.target = s->object;
            break;
        }
        // Picks the object just before the last scope, which is the global object. In the chain
        // activation, timeline, _global this is the timeline. A clip found further along still
        // replaces it.
        if (s->next && !s->next->next && !f.target) f.target = s->object;
    }
    f.original = f.target;

    auto setReg = [&](std::uint32_t r, const Value& v) {
        if (r < f.registerCount) e.registers_[f.registerBase + r] = v;
    };
    if (code.v2) {
        // Preloaded values take registers from 1 upward in this fixed order, without gaps for
        // missing ones. With just `this` and the root preloaded, they go to registers 1 and 2.
        // Changing the order would break compiled code that relies on these numbers.
        std::uint32_t r = 1;
        if (flags & PRELOAD_THIS) setReg(r++, self);
        if (flags & PRELOAD_ARGUMENTS) setReg(r++, Value::object(argumentsOf(e, *a)));
        if (flags & PRELOAD_SUPER) setReg(r++, Value::object(superOf(e, *a)));
        Object* target = f.target;
        if (flags & PRELOAD_ROOT) {
            Object* root = (e.host_ && target && target->isClip()) ? e.host_->rootOf(*target, f.version) : target;
            setReg(r++, Value::object(root));
        }
        if (flags & PRELOAD_PARENT) {
            Object* parent = (e.host_ && target && target->isClip()) ? e.host_->parentOf(*target) : nullptr;
            setReg(r++, parent ? Value::object(parent) : Value());
        }
        if (flags & PRELOAD_GLOBAL) setReg(r++, Value::object(e.global_));
    }
    // Done after the preloads, so a parameter given the same register wins. Missing arguments read
    // undefined, and surplus ones can be reached through `arguments` alone. For a repeated name
    // the last value is kept on the activation.
    for (std::size_t i = 0; i < code.params.size(); ++i) {
        const Value arg = i < args.size() ? args[i] : Value();
        const FunctionCode::Param& p = code.params[i];
        if (code.v2 && p.reg != 0) {
            setReg(p.reg, arg);
        } else if (activation) {
            activation->put(e.heap_, p.name, arg);
        } else {
            e.registers_[f.slotBase + i] = arg;
        }
    }
    return Machine(e, f).run();
}

}  // namespace script
