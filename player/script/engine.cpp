/*
 * Runs script for the player and gives natives the conversions, object makers and calls they work
 * with. runBlock and runCall both pass through protect, which notes the sizes of the shared
 * stacks, runs the body and turns ScriptAbort and ScriptThrow into a RunResult. Below that, call,
 * callMethod and construct meet in callWithHome, which runs a native directly or hands a script
 * function to the interpreter. Nested entries share the operand stack, registers, frame list,
 * depth and time budget. Conversions depend on version() and can run script through toPrimitive,
 * so heap values held across them need rooting.
 */
#include "player/script/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <pthread.h>

#include "player/script/action_decoder.h"
#include "player/script/conversions.h"
#include "player/script/interpreter.h"

namespace script {
namespace {

// Restores the interpreter's shared state when a top-level entry ends, however it ends.
class EntryGuard {
public:
    // Only sizes are saved, not contents: code inside the entry may change values below these
    // marks, and those changes stay.
    EntryGuard(std::vector<Value>& stack, std::vector<Value>& registers, std::vector<Frame*>& frames, int& depth)
        : stack_(stack), registers_(registers), frames_(frames), depth_(depth), stackSize_(stack.size()),
          registerSize_(registers.size()), frameCount_(frames.size()), savedDepth_(depth) {}
    ~EntryGuard() { restore(); }
    // Back to the state at entry: the frames of the code that stopped are gone by now.
    void restore() {
        // The min makes this shrink only. A vector already shorter than at entry is left alone
        // instead of being padded with default values, and a second call, from the destructor
        // after a catch, changes nothing.
        stack_.resize(std::min(stack_.size(), stackSize_));
        registers_.resize(std::min(registers_.size(), registerSize_));
        frames_.resize(std::min(frames_.size(), frameCount_));
        depth_ = savedDepth_;
    }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

private:
    std::vector<Value>& stack_;
    std::vector<Value>& registers_;
    std::vector<Frame*>& frames_;
    int& depth_;
    std::size_t stackSize_, registerSize_, frameCount_;
    int savedDepth_;
};

// The lowest stack address nested calls may reach on this thread: what is left of its stack, less a
// margin for the natives and the host code a call runs. Calls stop there as a runaway recursion
// does, so a thread with a small stack (a Java VM's) never overflows it.
const char* measureStackFloor() {
    pthread_attr_t attr;
    // A null result means the stack could not be measured; callWithHome then skips its address
    // check and only the depth limits remain.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
    void* base = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || !base) return nullptr;
    constexpr std::size_t MARGIN = 128 * 1024;
    // The base is the lowest address, and the stack grows down towards it. A 1 MB stack keeps the
    // full 128 KB free; a 64 KB stack keeps half, 32 KB, so that some room for calls is left.
    return static_cast<const char*>(base) + std::min(size / 2, MARGIN);
}

// A thread's stack does not move; asking for it costs a read of the process's memory map.
const char* stackFloor() {
    thread_local const char* const floor = measureStackFloor();
    return floor;
}

}  // namespace

Engine::Engine(MemoryAccount* account, ClipHost* host) : heap_(account), strings_(heap_), host_(host) {
    // Registered before the first object is made, so that traceRoots can report everything created
    // from here on.
    heap_.addRootSource(this);
    auto n = [this](const char* s) { return intern(std::string_view(s)); };
    // Filled by position: the order must match the member order of Names exactly. The fourth text,
    // for example, lands in constructor2. A name inserted in one place only would shift all those
    // after it without a compile error.
    names_ = Names{n("prototype"), n("constructor"), n("__proto__"), n("__constructor__"), n("length"),
                   n("toString"), n("valueOf"), n("callee"), n("caller"), n("arguments"), n("this"), n("super"),
                   n("_global"), n("_root"), n("_parent"), n("__resolve"), n(""), n("undefined"), n("null"),
                   n("true"), n("false"), n("NaN"), n("$version"), n("message"), n("name"), n("_listeners")};
    // The end of the prototype chain, hence the null prototype. It must come first because the
    // function prototype and the global object both inherit from it.
    protos_.object = heap_.make<Object>(nullptr);
    protos_.function = heap_.make<Object>(protos_.object);
    global_ = heap_.make<Object>(protos_.object);
    // The operand stack never moves: natives hold spans of their arguments on it while they call
    // back into script. Its size is the limit on values in use at once.
    stack_.reserve(STACK_LIMIT + 16);
    // Just a starting capacity, unlike the operand stack's: entries resize registers_ without
    // checking a limit, so it can move, and pointers into it do not survive a nested entry.
    registers_.reserve(1024);
    // Last, because newFunction, defineMethod and defineClass use the names, the prototypes and
    // the global object set up above.
    installBuiltins(*this);
}

Engine::~Engine() { heap_.removeRootSource(this); }

int Engine::version() const { return frames_.empty() ? topVersion_ : frames_.back()->version; }

void Engine::setLimits(int maxRecursion, double timeoutSeconds) {
    // Out-of-range values are pulled in, so 0 becomes 1 and 100000 becomes 65535.
    maxDepth_ = std::clamp(maxRecursion, 1, 65535);
    // Zero, negative and NaN timeouts all fail the comparison and give 15 seconds; there is no way
    // to switch the limit off here.
    timeoutSeconds_ = timeoutSeconds > 0 ? timeoutSeconds : 15;
}

void Engine::trace(std::u16string_view line) {
    if (traceHandler_) traceHandler_(line);
}

void Engine::throwValue(const Value& v) {
    // The exception object carries nothing. The value waits in thrown_, which traceRoots marks, so
    // a collection during unwinding cannot free it.
    thrown_ = v;
    throw ScriptThrow{};
}

// Registrations are not merged: an object added twice stays a root until it has been removed
// twice.
void Engine::addRoot(Object* o) { extraRoots_.push_back(o); }

void Engine::removeRoot(Object* o) {
    auto it = std::find(extraRoots_.rbegin(), extraRoots_.rend(), o);
    // A reverse iterator's base() is one past its element, so next(it).base() is the element
    // itself. With a, b, a registered, removing a erases index 2 and keeps index 0. An object that
    // is not registered is ignored.
    if (it != extraRoots_.rend()) extraRoots_.erase(std::next(it).base());
}

void Engine::traceRoots(Tracer& t) {
    t.mark(global_);
    t.mark(globalScope_);
    t.mark(thrown_);
    t.markAll(stack_);
    t.markAll(registers_);
    for (Object* o : extraRoots_) t.mark(o);
    for (Object* o : {protos_.object, protos_.function, protos_.array, protos_.string, protos_.number,
                      protos_.boolean, protos_.date, protos_.error, protos_.movieClip}) {
        t.mark(o);
    }
    // Walks Names as a plain run of pointers, which works only while each of its members is a
    // String*. A member of another type would be marked as if it were a string.
    const String* const* first = &names_.prototype;
    for (std::size_t i = 0; i < sizeof(Names) / sizeof(String*); ++i) t.mark(const_cast<String*>(first[i]));
    // Frames are not heap objects; runBlock keeps its frame in a local variable. The list must
    // therefore never be traced with an entry whose frame has already gone, which is why protect
    // trims it before running anything more.
    for (const Frame* f : frames_) f->trace(t);
    for (const auto& [key, list] : blocks_) {
        for (const auto& b : list) b->trace(t);
    }
    for (const auto& [id, timer] : timers_) {
        t.mark(timer.function);
        t.mark(timer.method);
        t.markAll(timer.args);
    }
}

void Engine::collectGarbage() { heap_.collect(); }

void Engine::forgetCode(std::span<const std::uint8_t> bytes) {
    const auto* begin = bytes.data();
    const auto* end = begin + bytes.size();
    // std::less orders any two pointers, which < does not promise for unrelated ones.
    std::erase_if(blocks_, [&](const auto& entry) {
        // Goes by the block's start address, in the half-open range from begin to end. A block
        // starting exactly at end belongs to other bytes and stays.
        return !std::less<const std::uint8_t*>()(entry.first, begin) && std::less<const std::uint8_t*>()(entry.first, end);
    });
}

std::shared_ptr<Block> Engine::decode(std::span<const std::uint8_t> code, int version) {
    auto& list = blocks_[code.data()];
    for (const auto& b : list) {
        // The address alone is not enough: the same bytes run as version 6 and as version 7 get
        // two blocks in the list, and so do two lengths from one start.
        if (b->size == code.size() && b->version == version) return b;
    }
    list.push_back(decodeBlock(code, version, strings_));
    return list.back();
}

// ---- strings and conversions ----

String* Engine::newString(std::u16string text) { return heap_.make<String>(std::move(text)); }

double Engine::toNumberSlow(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null:
        // Undefined plus 1 is thus 1 in version 6 code and NaN in version 7.
        return version() < 7 ? 0.0 : std::nan("");
    case Type::Boolean:
        return v.asBoolean() ? 1.0 : 0.0;
    case Type::Number:
        return v.asNumber();
    case Type::String:
        return parseNumber(v.asString()->text(), version());
    case Type::Object: {
        // Tested before toPrimitive, which would turn the clip into its path text and then try to
        // parse that as a number.
        if (v.asObject()->isClip()) return std::nan("");
        const Value p = toPrimitive(v, Hint::Number);
        if (p.isObject()) return std::nan("");
        return toNumber(p);
    }
    }
    return std::nan("");
}

String* Engine::toString(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
        return version() < 7 ? names_.empty : names_.undefined;
    case Type::Null:
        return names_.null;
    case Type::Boolean:
        return v.asBoolean() ? names_.trueText : names_.falseText;
    case Type::Number: {
        const double d = v.asNumber();
        // Small integers are common (indexes, counters) and worth interning.
        if (d >= 0 && d < 1024 && d == std::floor(d) && !std::signbit(d)) {
            char buf[8];
            const int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(d));
            return intern(std::string_view(buf, static_cast<std::size_t>(n)));
        }
        return newString(formatNumber(d));
    }
    case Type::String:
        return v.asString();
    case Type::Object: {
        const Value p = toPrimitive(v, Hint::String);
        if (p.isObject()) return intern(std::string_view("[type Object]"));
        return toString(p);
    }
    }
    return names_.empty;
}

bool Engine::toBooleanSlow(const Value& v) {
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null:
        return false;
    case Type::Boolean:
        return v.asBoolean();
    case Type::Number: {
        const double d = v.asNumber();
        return !(d == 0 || std::isnan(d));
    }
    case Type::String: {
        // From version 7 any non-empty text is true, even "0". Earlier versions go by the number
        // the text parses to, so "0" is false there.
        if (version() >= 7) return !v.asString()->text().empty();
        const double d = parseNumber(v.asString()->text(), version());
        return !(d == 0 || std::isnan(d));
    }
    case Type::Object:
        if (v.asObject()->isClip() && host_) {
            auto* clip = v.asObject()->stateAs<ClipState>();
            // A clip without a handle still counts as true if the host can resolve it to a present
            // object.
            return clip && (clip->handle || host_->resolveRemoved(*v.asObject()));
        }
        return true;
    }
    return false;
}

Value Engine::toPrimitive(const Value& v, Hint hint) {
    Object* o = v.objectOrNull();
    if (!o) return v;
    if (o->isClip()) {
        if (!host_) return Value::string(names_.empty);
        auto* clip = o->stateAs<ClipState>();
        if (!clip) return Value::string(names_.empty);
        if (!clip->handle) {
            // A removed clip takes the path of the object the host now finds for it, or empty text
            // if there is none. No script runs for clips in this method.
            Object* now = host_->resolveRemoved(*o);
            return now ? str(host_->dotPath(*now)) : Value::string(names_.empty);
        }
        return str(host_->dotPath(*o));
    }
    // With no preference given, as from equals, a Date tries toString first and other objects try
    // valueOf first.
    if (hint == Hint::None) hint = o->kind() == ObjectKind::Date ? Hint::String : Hint::Number;
    String* order[2] = {names_.valueOf, names_.toString};
    if (hint == Hint::String) std::swap(order[0], order[1]);
    // The methods called below may run script and collect garbage, while v may be the last
    // reference to the object.
    Rooted<Value> self(heap_, v);
    for (String* method : order) {
        const Value fn = getMember(v, method);
        if (Object* f = fn.objectOrNull(); f && f->isFunction()) {
            const Value r = callWithHome(f, v, {}, nullptr, CallKind::Call);
            // A method that is missing, is not a function or returns an object is passed over for
            // the other one. If both fail, the fixed text at the end is used, so the result is
            // never an object.
            if (!r.isObject()) return r;
        }
    }
    return str(o->isFunction() ? "[type Function]" : "[type Object]");
}

// These three go through toNumber, so for an object they can run its valueOf or toString, and can
// throw.
double Engine::toInteger(const Value& v) { return toIntegerValue(toNumber(v)); }
std::int32_t Engine::toInt32(const Value& v) { return toInt32Value(toNumber(v)); }
std::uint32_t Engine::toUint32(const Value& v) { return toUint32Value(toNumber(v)); }

String* Engine::typeOf(const Value& v) {
    const char* name = "undefined";
    switch (v.type()) {
    case Type::Undefined:
        break;
    case Type::Null:
        name = "null";
        break;
    case Type::Boolean:
        name = "boolean";
        break;
    case Type::Number:
        name = "number";
        break;
    case Type::String:
        name = "string";
        break;
    case Type::Object:
        // The clip test has to come first, or clips would be reported as plain objects.
        name = v.asObject()->isClip() ? "movieclip" : v.asObject()->isFunction() ? "function" : "object";
        break;
    }
    return intern(std::string_view(name));
}

String* Engine::toNameSlow(const Value& v) {
    if (v.isString()) return intern(v.asString());
    if (v.isUndefined() && version() < 7) return names_.empty;
    // toString may return a fresh string that is not interned, as for 2.5 or 1024, so its result
    // is interned here.
    return intern(toString(v));
}

bool Engine::strictEquals(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Type::Undefined:
    case Type::Null:
        return true;
    case Type::Boolean:
        return a.asBoolean() == b.asBoolean();
    case Type::Number:
        // Plain floating-point comparison: NaN differs from itself, and 0 equals negative zero.
        return a.asNumber() == b.asNumber();
    case Type::String:
        // The pointer test is a shortcut. Strings made by newString are not interned, so equal
        // text can sit at two addresses and must be compared.
        return a.asString() == b.asString() || a.asString()->text() == b.asString()->text();
    case Type::Object:
        return a.asObject() == b.asObject();
    }
    return false;
}

bool Engine::equals(const Value& a, const Value& b) {
    if (a.type() == b.type()) return strictEquals(a, b);
    if (a.isNullish() && b.isNullish()) return true;
    // Null and undefined equal each other and nothing else. Stopping here keeps null == 0 false,
    // although toNumber would turn null into 0 in version 6.
    if (a.isNullish() || b.isNullish()) return false;
    if (a.isNumber() && b.isString()) return a.asNumber() == toNumber(b);
    if (a.isString() && b.isNumber()) return toNumber(a) == b.asNumber();
    // A boolean becomes 1 or 0 and the comparison starts again: true == "1" becomes 1 == "1", then
    // 1 == 1.
    if (a.isBoolean()) return equals(Value::number(a.asBoolean() ? 1 : 0), b);
    if (b.isBoolean()) return equals(a, Value::number(b.asBoolean() ? 1 : 0));
    if ((a.isString() || a.isNumber()) && b.isObject()) {
        // toPrimitive may run script, so the other operand is rooted until it is compared. The
        // repeated call below then has two primitives and cannot come back to this branch.
        Rooted<Value> keep(heap_, a);
        const Value pb = toPrimitive(b, Hint::None);
        if (pb.isObject()) return false;
        return equals(a, pb);
    }
    if (a.isObject() && (b.isString() || b.isNumber())) {
        Rooted<Value> keep(heap_, b);
        const Value pa = toPrimitive(a, Hint::None);
        if (pa.isObject()) return false;
        return equals(pa, b);
    }
    return false;
}

// ---- objects ----

Object* Engine::newObject(Object* proto, ObjectKind kind) { return heap_.make<Object>(proto, kind); }

Object* Engine::newArray(std::span<const Value> elements) {
    // Until the array prototype has been set, arrays inherit directly from the object prototype.
    Object* a = heap_.make<Object>(protos_.array ? protos_.array : protos_.object);
    a->becomeKind(ObjectKind::Array, std::make_unique<ArrayState>());
    for (const Value& v : elements) a->array()->push(heap_, v);
    return a;
}

Object* Engine::newFunction(NativeFn fn, Object* prototypeProperty) {
    Object* f = heap_.make<Object>(protos_.function);
    auto state = std::make_unique<FunctionState>();
    state->native = fn;
    f->becomeKind(ObjectKind::Function, std::move(state));
    // Without this argument the function has no prototype property of its own, and construct falls
    // back to the object prototype if the lookup yields no object.
    if (prototypeProperty) f->put(heap_, names_.prototype, Value::object(prototypeProperty), attr::Hidden);
    return f;
}

Object* Engine::defineMethod(Object* on, std::string_view name, NativeFn fn, std::uint32_t attrs) {
    Object* f = newFunction(fn);
    on->put(heap_, intern(name), Value::object(f), attrs);
    return f;
}

void Engine::defineValue(Object* on, std::string_view name, const Value& v, std::uint32_t attrs) {
    on->put(heap_, intern(name), v, attrs);
}

Object* Engine::defineClass(std::string_view name, NativeFn ctor, Object* prototype, std::uint32_t attrs) {
    Object* f = newFunction(ctor, prototype);
    // Closes the loop between the two: newFunction has pointed the function at the prototype, and
    // this points the prototype back at the function.
    if (prototype) prototype->put(heap_, names_.constructor, Value::object(f), attr::Hidden);
    global_->put(heap_, intern(name), Value::object(f), attrs);
    return f;
}

// ---- calls ----

Value Engine::call(const Value& function, const Value& self, std::span<const Value> args) {
    Object* f = function.objectOrNull();
    // Calling something that is not a function is no error: it does nothing and gives a default
    // Value. callMethod and construct do the same.
    if (!f || !f->isFunction()) return Value();
    return callWithHome(f, self, args, nullptr, CallKind::Call);
}

Value Engine::callMethod(const Value& obj, String* name, std::span<const Value> args) {
    Rooted<Value> self(heap_, obj);
    const Value fn = getMember(obj, name);
    Object* f = fn.objectOrNull();
    if (!f || !f->isFunction()) return Value();
    Object* holder = nullptr;
    // getMember gives the function but not where it was found. The second lookup finds the object
    // on the chain that holds it, which is passed on as the call's home. For a primitive it stays
    // null.
    if (Object* o = obj.objectOrNull()) findProperty(o, name, &holder);
    return callWithHome(f, obj, args, holder, CallKind::Call);
}

Value Engine::construct(const Value& ctor, std::span<const Value> args) {
    Object* f = ctor.objectOrNull();
    if (!f || !f->isFunction()) return Value();
    const Value protoValue = getMember(ctor, names_.prototype);
    Object* proto = protoValue.objectOrNull();
    Rooted<Object*> obj(heap_, newObject(proto ? proto : protos_.object));
    FunctionState* fs = f->function();
    if (fs->native) {
        const Value r = callWithHome(f, Value::object(obj), args, proto, CallKind::Construct);
        // A native constructor may return an object of its own in place of the one prepared here.
        // A script constructor's return value is ignored below.
        return r.isObject() ? r : Value::object(obj);
    }
    // Set before the body runs, so that the constructor's code can already read it. Before version
    // 6 the new object also gets its own constructor property.
    obj->put(heap_, names_.constructor2, ctor, attr::Hidden);
    if (version() < 6) obj->put(heap_, names_.constructor, ctor, attr::Hidden);
    callWithHome(f, Value::object(obj), args, proto, CallKind::Construct);
    return Value::object(obj);
}

Value Engine::callWithHome(Object* fn, const Value& self, std::span<const Value> args, Object* home, CallKind kind) {
    FunctionState* fs = fn->function();
    if (!fs) return Value();
    const char probe = 0;
    // The address of a local variable tells how far the thread's stack has grown. The floor was
    // set for this thread by the outermost protect.
    if (stackFloor_ && &probe < stackFloor_) throw ScriptAbort{AbortReason::StackOverflow};
    if (fs->native) {
        // Lowers the depth again when the native returns or throws.
        struct Depth {
            int& d;
            ~Depth() { --d; }
        };
        // The guard does not exist yet, so the failing path has to take its own increment back.
        // With a limit of 256, a call that would raise depth_ to 257 is refused.
        if (++depth_ > maxDepth_) {
            --depth_;
            throw ScriptAbort{AbortReason::RecursionLimit};
        }
        Depth guard{depth_};
        Rooted<Value> keepSelf(heap_, self);
        CallArgs call{self, args, kind, fn};
        return fs->native(*this, call);
    }
    Object* caller = frames_.empty() ? nullptr : frames_.back()->function;
    return Interpreter::callScript(*this, fn, self, args, home, caller);
}

void Engine::checkTime() {
    // started_ is set by the outermost entry alone, so nested entries draw on the same time and
    // cannot extend it.
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    if (std::chrono::duration<double>(elapsed).count() > timeoutSeconds_) throw ScriptAbort{AbortReason::Timeout};
}

// ---- top level ----

Scope* Engine::topScope(Object* timeline) {
    // Made on first use and then shared as the outer scope of every timeline's scope; traceRoots
    // keeps it alive.
    if (!globalScope_) globalScope_ = heap_.make<Scope>(global_, nullptr);
    // A clip's chain is made once: frame after frame, its blocks then allocate nothing for it.
    if (auto* clip = timeline->isClip() ? timeline->stateAs<ClipState>() : nullptr) {
        if (!clip->scope) clip->scope = heap_.make<Scope>(timeline, globalScope_);
        return clip->scope;
    }
    return heap_.make<Scope>(timeline, globalScope_);
}

// Runs body as one entry and reports how it ended. An entry counts as outermost when no frame is
// active; only then are the clock, the action count, the stack floor and the version used outside
// code set. A nested entry keeps those of the code around it.
template <typename Body>
RunResult Engine::protect(int version, Body&& body) {
    RunResult result;
    const bool outermost = frames_.empty();
    if (outermost) {
        stackFloor_ = stackFloor();
        started_ = std::chrono::steady_clock::now();
        actionsSinceCheck_ = 0;
        topVersion_ = version;
    }
    EntryGuard guard(stack_, registers_, frames_, depth_);
    try {
        body();
    } catch (const ScriptAbort& abort) {
        // Unwinding has destroyed the frames of the stopped code, but frames_ may still point at
        // them. They are dropped before anything can trace the roots or ask for the version.
        guard.restore();
        result.aborted = abort.reason;
    } catch (const ScriptThrow&) {
        guard.restore();
        result.uncaught = true;
        // Taken out of thrown_ and rooted, because toText may run the value's own toString, and a
        // throw in there would overwrite thrown_.
        Rooted<Value> thrown(heap_, thrown_);
        thrown_ = Value();
        std::u16string line = u"uncaught exception: ";
        try {
            line += toText(thrown);
        } catch (const ScriptAbort& abort) {
            // Both flags can be set: the script threw, and turning its value into text was then
            // stopped. If that conversion throws instead, the line is still traced, without the
            // text.
            result.aborted = abort.reason;
        } catch (const ScriptThrow&) {
            thrown_ = Value();
        }
        trace(line);
    }
    // A nested entry that was stopped for time or memory stops the code around it too.
    if (!outermost && (result.aborted == AbortReason::Timeout || result.aborted == AbortReason::OutOfMemory)) {
        pendingAbort_ = result.aborted;
        actionsSinceCheck_ = UINT32_MAX - 1;  // the code around looks at it with its next action
    }
    return result;
}

RunResult Engine::runBlock(std::span<const std::uint8_t> code, const BlockContext& context) {
    return protect(context.version, [&] {
        Frame frame;
        // The shared pointer is held until the run ends, because the frame has only a raw one: if
        // the script causes forgetCode to drop the block from the cache, it still exists.
        const std::shared_ptr<Block> block = decode(code, context.version);
        frame.block = block.get();
        frame.version = context.version;
        Object* timeline = context.timeline ? context.timeline : global_;
        frame.scope = topScope(timeline);
        frame.self = Value::object(context.self ? context.self : timeline);
        frame.target = timeline;
        frame.original = timeline;
        frame.stackBase = stack_.size();
        // Both bases are taken before the resize, so the block's four registers start at the old
        // end. With 10 in use they are 10 to 13.
        frame.registerBase = registers_.size();
        frame.registerCount = 4;
        registers_.resize(registers_.size() + 4);
        // From here version() answers with this block's version and the frame's contents are
        // traced.
        frames_.push_back(&frame);
        Interpreter::run(*this, frame);
    });
}

RunResult Engine::runCall(const Value& function, const Value& self, std::span<const Value> args, int version,
                          String* method) {
    // The callee, `this` and the arguments move onto the stack, where they are roots for the call;
    // the stack never grows past its reservation (spans of it are held by the code around).
    if (stack_.size() + args.size() + 2 > STACK_LIMIT) {
        RunResult full;
        full.aborted = AbortReason::StackOverflow;
        return full;
    }
    const std::size_t base = stack_.size();
    // The order is arguments, self, function. With base 10 and two arguments, they take 10 and 11,
    // self 12 and the function 13. args must not be a span of stack_ itself, as vector's insert
    // does not allow that.
    stack_.insert(stack_.end(), args.begin(), args.end());
    stack_.push_back(self);
    stack_.push_back(function);
    const RunResult result = protect(version, [&] {
        Value fn = stack_[base + args.size() + 1];
        if (method) {
            // Looked up inside protect, since a getter may run script or throw. The function found
            // is written back to its slot so that it is rooted during the call.
            fn = getMember(stack_[base + args.size()], method);
            stack_[base + args.size() + 1] = fn;
        }
        call(fn, stack_[base + args.size()], std::span<const Value>(stack_.data() + base, args.size()));
    });
    // The guard in protect was made after the pushes and so leaves them in place; they are removed
    // here.
    stack_.resize(base);
    return result;
}

void Engine::runTimers(int version) {
    // Ids due now, in order; a callback may add or clear timers.
    std::vector<std::int32_t> due;
    // The ids are gathered first because a callback may change the map, which would upset this
    // loop. Timers added by a callback wait for the next run.
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= clock_) due.push_back(id);
    }
    for (std::int32_t id : due) {
        auto it = timers_.find(id);
        // An earlier callback in this run may have cleared this timer.
        if (it == timers_.end()) continue;
        // Counted from the present clock, so missed periods are not made up. A timer of 40 ms due
        // at 100 and run at 250 fires once and is next due at 290. Intervals below 10 ms count as
        // 10.
        it->second.due = clock_ + std::max(it->second.interval, 10.0);
        RootedValues args(heap_);
        // Everything the call needs is copied and rooted before the erase below, which destroys a
        // one-shot timer. A repeating timer may be cleared by its own callback in the same way.
        args.values = it->second.args;
        Rooted<Value> function(heap_, it->second.function);
        String* method = it->second.method;
        Rooted<Value> methodName(heap_, method ? Value::string(method) : Value());
        if (!it->second.repeat) timers_.erase(it);
        if (method) {
            // For a method timer the function field holds the object, so it is passed as self and
            // the method is looked up at each firing. The result is dropped in both branches: a
            // callback that fails does not keep later ones from running.
            runCall(Value(), function, args.values, version, method);
        } else {
            runCall(function, Value(), args.values, version);
        }
    }
}

}  // namespace script
