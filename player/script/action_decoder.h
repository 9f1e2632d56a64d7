// Action blocks decoded once into instructions: branch targets resolved to instruction indexes
// (a target in the middle of a record is decoded from there as well), push values and record
// strings interned, function bodies decoded as blocks of their own. The decoder trusts nothing:
// a record or body that runs past its block ends the block, an unknown Push type ends its record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "player/script/heap.h"
#include "player/script/string_table.h"
#include "player/script/value.h"

namespace script {

struct Block;

struct ConstantPool {
    std::vector<String*> entries;
    void trace(Tracer& t) const {
        for (String* s : entries) t.mark(s);
    }
};

// One Push value as written: a constant, or a register or constant-pool reference.
struct PushItem {
    enum Kind : std::uint8_t { Literal, Register, Constant };
    Kind kind = Literal;
    std::uint16_t index = 0;  // register or pool index
    Value value;              // the literal (strings interned)
    // For a constant reference: the pool that was in effect at the record in straight-line order
    // and its string; used as is when that pool is the running one.
    const ConstantPool* expectedPool = nullptr;
};

struct FunctionCode {
    struct Param {
        String* name = nullptr;
        std::uint8_t reg = 0;  // DefineFunction2: 0 means a named local
    };
    String* name = nullptr;  // the empty string for an anonymous function
    std::vector<Param> params;
    bool v2 = false;  // DefineFunction2
    std::uint8_t registerCount = 4;
    std::uint16_t flags = 0;
    std::shared_ptr<Block> body;
    // Whether the body (nested functions included) writes the names `arguments` and `super`
    // anywhere; a call of a function that never names them need not keep what they are made of.
    bool namesArguments = true;
    bool namesSuper = true;
    void trace(Tracer& t) const;
};

struct TryCode {
    std::uint8_t flags = 0;  // 1 catch, 2 finally, 4 catch into a register
    String* catchName = nullptr;
    std::uint8_t catchRegister = 0;
    std::uint32_t tryStart = 0, catchStart = 0, finallyStart = 0, end = 0;  // byte offsets
};

// Instruction codes are the action codes, plus End.
inline constexpr std::uint8_t OP_END = 0x00;

struct Insn {
    std::uint8_t code = OP_END;
    std::uint8_t flags = 0;   // register (StoreRegister), GotoFrame2/GetURL2 flags, skip count
    std::uint16_t u16 = 0;    // frame number, scene bias, skip count
    std::uint32_t offset = 0; // byte offset of the record in its block
    std::uint32_t a = 0;      // branch target (instruction index), first push item, string, function, try
    std::uint32_t b = 0;      // push count, second string, body end offset (With)
};

struct Block {
    int version = 0;
    std::uint32_t size = 0;  // bytes of the block
    std::vector<Insn> code;  // code[0] is the entry
    std::vector<PushItem> pushes;
    std::vector<String*> strings;
    std::vector<std::shared_ptr<const ConstantPool>> pools;
    std::vector<std::shared_ptr<const FunctionCode>> functions;
    std::vector<TryCode> tries;
    std::vector<std::int32_t> insnAt;  // byte offset -> instruction index, -1 where none starts
    std::uint32_t endInsn = 0;         // an End instruction for targets outside the block

    // The instruction that starts at a byte offset, or endInsn.
    std::uint32_t at(std::uint32_t offset) const {
        if (offset < insnAt.size() && insnAt[offset] >= 0) return static_cast<std::uint32_t>(insnAt[offset]);
        return endInsn;
    }
    void trace(Tracer& t) const;
    // Whether any string of the block (pushes, records, pools, nested functions) folds to `name`.
    bool mentions(const String* folded) const;
};

// Whether a pool holds a string that folds to `folded`.
bool poolMentions(const ConstantPool* pool, const String* folded);

// Strings of version 6+ code are UTF-8; older movies use the system code page (taken as Latin-1).
std::shared_ptr<Block> decodeBlock(std::span<const std::uint8_t> bytes, int version, StringTable& strings);

}  // namespace script
