// The script engine of one player: the heap, the global object with the built-ins, the
// interpreter of action blocks, timers and limits. The player runs a movie's action blocks and
// handlers through the top-level entry points (runBlock, runCall), which never throw: a runaway or
// hostile script is stopped (time, recursion, stack, memory), the reason is returned, and the work
// it did stays. Built-ins use the rest of the interface; their nested calls may throw the engine's
// internal ScriptAbort and ScriptThrow, which the top-level entry points catch.
//
// One engine is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "player/script/clip_host.h"
#include "player/script/heap.h"
#include "player/script/object.h"
#include "player/script/string_table.h"
#include "player/script/value.h"

namespace script {

struct Block;
struct Frame;

// Values the operand stack holds at most, over every running invocation.
inline constexpr std::size_t STACK_LIMIT = 65536;

struct CallArgs {
    Value self;  // `this`
    std::span<const Value> args;
    CallKind kind = CallKind::Call;
    Object* callee = nullptr;
    Value arg(std::size_t i) const { return i < args.size() ? args[i] : Value(); }
    std::size_t count() const { return args.size(); }
};

enum class Hint : std::uint8_t { None, Number, String };

// A thrown script value travelling to the nearest Try (the value is in Engine::thrown()).
struct ScriptThrow {};

// Where a top-level block runs: frame actions and init actions run on their timeline; clip actions
// on their instance. `self` defaults to the timeline.
struct BlockContext {
    int version = 8;
    Object* timeline = nullptr;  // the target clip (or any object in tests)
    Object* self = nullptr;
};

struct RunResult {
    AbortReason aborted = AbortReason::None;
    bool uncaught = false;  // a Throw nobody caught ended the block
    bool ok() const { return aborted == AbortReason::None && !uncaught; }
};

// Interned names the engine and the built-ins use all the time.
struct Names {
    String *prototype, *constructor, *proto, *constructor2, *length, *toString, *valueOf, *callee, *caller,
        *arguments, *self, *super, *global, *root, *parent, *resolve, *empty, *undefined, *null, *trueText,
        *falseText, *nan, *version, *message, *name, *listeners;
};

struct Protos {
    Object *object = nullptr, *function = nullptr, *array = nullptr, *string = nullptr, *number = nullptr,
           *boolean = nullptr, *date = nullptr, *error = nullptr, *movieClip = nullptr;
};

struct Timer {
    Value function;   // a function, or the object whose method `method` is called
    String* method = nullptr;
    std::vector<Value> args;
    double interval = 10;
    double due = 0;
    bool repeat = true;
};

class Engine final : public RootSource {
public:
    // account: where the heap is charged (null: unlimited). host: the display (null: no clips).
    explicit Engine(MemoryAccount* account = nullptr, ClipHost* host = nullptr);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- top level (the player) ----
    RunResult runBlock(std::span<const std::uint8_t> code, const BlockContext& context);
    // Blocks are decoded once per address: before the bytes of a movie are freed, its blocks are
    // forgotten, so that other code at the same address later is decoded afresh.
    void forgetCode(std::span<const std::uint8_t> bytes);
    // Calls a handler or timer callback as a top-level block would run.
    // With `method`, the function is self[method], looked up at the call.
    RunResult runCall(const Value& function, const Value& self, std::span<const Value> args, int version,
                      String* method = nullptr);
    void setLimits(int maxRecursion, double timeoutSeconds);
    void setTraceHandler(std::function<void(std::u16string_view)> handler) { traceHandler_ = std::move(handler); }
    // The player's clock in ms since the movie started (getTimer, timers, Date is the wall clock).
    void setClock(double ms) { clock_ = ms; }
    double clock() const { return clock_; }
    // Runs the intervals and timeouts due at the current clock, in id order.
    void runTimers(int version);
    void collectGarbage();
    void collectIfWanted() {
        if (heap_.wantsCollection()) collectGarbage();
    }
    // Objects the display keeps alive (clip objects) are registered as extra roots.
    void addRoot(Object* o);
    void removeRoot(Object* o);

    // ---- state ----
    Heap& heap() { return heap_; }
    StringTable& strings() { return strings_; }
    ClipHost* host() const { return host_; }
    Object* global() const { return global_; }
    const Names& names() const { return names_; }
    Protos& protos() { return protos_; }
    // Version of the code running now; outside any code, the version of the last top-level entry.
    int version() const;
    // Thrown value in flight (valid while a ScriptThrow unwinds).
    const Value& thrown() const { return thrown_; }
    void throwValue(const Value& v);
    void trace(std::u16string_view line);
    std::map<std::int32_t, Timer>& timers() { return timers_; }
    std::int32_t nextTimerId() { return nextTimerId_++; }

    // ---- values ----
    String* newString(std::u16string text);
    String* intern(std::u16string_view text) { return strings_.intern(text); }
    String* intern(std::string_view ascii) { return strings_.intern(ascii); }
    String* intern(String* s) { return strings_.intern(s); }
    Value str(std::string_view ascii) { return Value::string(intern(ascii)); }
    Value str(std::u16string text) { return Value::string(newString(std::move(text))); }

    double toNumber(const Value& v) { return v.isNumber() ? v.asNumber() : toNumberSlow(v); }
    String* toString(const Value& v);
    const std::u16string& toText(const Value& v) { return toString(v)->text(); }
    bool toBoolean(const Value& v) { return v.isBoolean() ? v.asBoolean() : toBooleanSlow(v); }
    Value toPrimitive(const Value& v, Hint hint);
    double toInteger(const Value& v);
    std::int32_t toInt32(const Value& v);
    std::uint32_t toUint32(const Value& v);
    // The `typeof` text.
    String* typeOf(const Value& v);
    // The property name a value stands for, interned (undefined is "" in version 6).
    String* toName(const Value& v) {
        return v.isString() && v.asString()->interned() ? v.asString() : toNameSlow(v);
    }
    bool equals(const Value& a, const Value& b);        // ==
    static bool strictEquals(const Value& a, const Value& b);  // ===

    // ---- objects ----
    Object* newObject() { return newObject(protos_.object); }
    Object* newObject(Object* proto, ObjectKind kind = ObjectKind::Plain);
    Object* newArray(std::span<const Value> elements = {});
    Object* newFunction(NativeFn fn, Object* prototypeProperty = nullptr);
    // A built-in method on `on` (DontEnum plus any version bits in attrs); returns the function.
    Object* defineMethod(Object* on, std::string_view name, NativeFn fn, std::uint32_t attrs = attr::Hidden);
    void defineValue(Object* on, std::string_view name, const Value& v, std::uint32_t attrs = attr::Hidden);
    // A built-in class: a constructor function with a prototype object (its __proto__ = protoOfProto,
    // its `constructor` = the function), stored in _global under name.
    Object* defineClass(std::string_view name, NativeFn ctor, Object* prototype, std::uint32_t attrs = attr::Hidden);

    // Reads and writes under the running code's rules: getters, setters, watchpoints, __resolve,
    // array elements and length, clips' built-in properties and children, primitives' prototypes.
    Value getMember(const Value& obj, String* name);
    Value getMember(const Value& obj, std::string_view asciiName) { return getMember(obj, intern(asciiName)); }
    void setMember(const Value& obj, String* name, const Value& v);
    void setMember(const Value& obj, std::string_view asciiName, const Value& v) { setMember(obj, intern(asciiName), v); }
    // The property found on obj or its prototype chain, and the object it was found on.
    Property* findProperty(Object* obj, const String* name, Object** holder = nullptr);
    bool instanceOf(const Value& v, Object* ctor);
    // The names for..in visits, in order.
    std::vector<String*> enumerate(Object* obj);

    // ---- calls (nested; may throw ScriptAbort / ScriptThrow) ----
    Value call(const Value& function, const Value& self, std::span<const Value> args);
    Value callMethod(const Value& obj, String* name, std::span<const Value> args);
    Value construct(const Value& ctor, std::span<const Value> args);

    // RootSource
    void traceRoots(Tracer& t) override;

private:
    friend class Interpreter;
    friend class Machine;
    friend struct CallDepth;

    Value callWithHome(Object* fn, const Value& self, std::span<const Value> args, Object* home, CallKind kind);
    Value getMemberImpl(const Value& obj, String* name, const Value& self, int depth);
    void setMemberImpl(Object* obj, String* name, const Value& v);
    std::shared_ptr<Block> decode(std::span<const std::uint8_t> code, int version);
    void checkTime();
    double toNumberSlow(const Value& v);
    String* toNameSlow(const Value& v);
    bool toBooleanSlow(const Value& v);
    Scope* topScope(Object* timeline);
    template <typename Body>
    RunResult protect(int version, Body&& body);

    Heap heap_;
    StringTable strings_;
    ClipHost* host_;
    Names names_{};
    Protos protos_{};
    Object* global_ = nullptr;
    Scope* globalScope_ = nullptr;
    Value thrown_;
    std::function<void(std::u16string_view)> traceHandler_;
    double clock_ = 0;
    std::map<std::int32_t, Timer> timers_;
    std::int32_t nextTimerId_ = 1;

    // Interpreter state shared by nested invocations.
    std::vector<Value> stack_;
    std::vector<Value> registers_;
    std::vector<Frame*> frames_;
    std::vector<Object*> extraRoots_;
    std::unordered_map<const std::uint8_t*, std::vector<std::shared_ptr<Block>>> blocks_;
    int depth_ = 0;
    int maxDepth_ = 256;
    double timeoutSeconds_ = 15;
    std::chrono::steady_clock::time_point started_;
    std::uint32_t actionsSinceCheck_ = 0;
    int topVersion_ = 8;
    AbortReason pendingAbort_ = AbortReason::None;  // set by a nested entry that was stopped
    const char* stackFloor_ = nullptr;  // calls below this stack address are stopped
};

// Installs every built-in class and global function (builtins.cpp).
void installBuiltins(Engine& engine);

}  // namespace script
