// The interpreter's frames (one per running block or script function call) and the loop that runs
// decoded instructions. Internal to the engine.
#pragma once

#include <memory>
#include <vector>

#include "player/script/action_decoder.h"
#include "player/script/engine.h"

namespace script {

// A body the running code is inside: a With body (its scope is pushed), or one of the three bodies
// of a Try. A finally body remembers how it was entered, to finish that way.
struct Region {
    enum Kind : std::uint8_t { With, TryBody, CatchBody, FinallyBody };
    enum Completion : std::uint8_t { Normal, Branch, Return, Throw };
    Kind kind;
    std::uint32_t start, end;  // byte offsets [start, end)
    Scope* savedScope = nullptr;
    std::size_t stackHeight = 0;
    const TryCode* tryCode = nullptr;
    Completion completion = Normal;
    Value pending;              // the return value or the thrown value
    std::uint32_t resume = 0;   // instruction to go on with after a finally body (Normal, Branch)
};

struct Frame {
    const Block* block = nullptr;  // kept alive by the engine's decoded blocks or the running function
    int version = 8;
    Scope* scope = nullptr;       // innermost first; With bodies put their object in front
    Object* activation = nullptr; // the locals of a function call, null at top level
    Value self;                   // `this`
    Object* target = nullptr;     // the clip timeline actions act on
    Object* original = nullptr;   // the block's own timeline (SetTarget "" goes back to it)
    Object* function = nullptr;
    Object* home = nullptr;       // where the method was found, for `super`
    // The pool in effect and the owner that functions defined here share it through.
    const ConstantPool* pool = nullptr;
    const std::shared_ptr<const ConstantPool>* poolOwner = nullptr;
    std::size_t stackBase = 0;
    std::size_t registerBase = 0;
    std::uint32_t registerCount = 4;
    // A call whose locals are only its parameters keeps them in registers after its own (one per
    // parameter, in order) and makes no activation object until something needs one: a local that
    // is no parameter, a nested function, With, Delete2 (see Machine::materialize).
    const FunctionCode* slotCode = nullptr;
    std::size_t slotBase = 0;
    std::vector<Region> regions;

    void trace(Tracer& t) const;
};

class Interpreter {
public:
    // Runs a frame's block from its first instruction; the frame is on the engine's frame list and
    // its registers are allocated. Returns the value of Return (undefined at the end).
    static Value run(Engine& engine, Frame& frame);
    // Calls a script function (FunctionState with code) with the arguments given.
    static Value callScript(Engine& engine, Object* function, const Value& self, std::span<const Value> args,
                            Object* home, Object* caller);
};

}  // namespace script
