/*
 * Turns the bytes of an action block into a flat instruction list by working through a queue of
 * byte offsets. Decoding starts at offset 0 and follows records in straight-line order; branch,
 * With and Try targets met on the way are queued and decoded later as runs of their own, and each
 * run closes with an End or a Jump. Branches keep byte targets until the queue is empty, because
 * only then is the instruction index of every target known. A function body goes through a nested
 * decoder and becomes a separate block. The finished block can then mark its strings for the
 * collector and tell whether it mentions a name.
 */
#include "player/script/action_decoder.h"

#include <bit>
#include <cstring>
#include <deque>
#include <string>

#include "player/format/bit_reader.h"
#include "player/script/conversions.h"

namespace script {
namespace {

namespace op {
// Codes from 0x80 up are followed by a 16-bit length and a payload. A code without a case in
// decodeRun, such as Call, still becomes an instruction, with just its code and offset filled in.
enum : std::uint8_t {
    GotoFrame = 0x81, GetUrl = 0x83, StoreRegister = 0x87, ConstantPool = 0x88, WaitForFrame = 0x8A,
    SetTarget = 0x8B, GoToLabel = 0x8C, WaitForFrame2 = 0x8D, DefineFunction2 = 0x8E, Try = 0x8F,
    With = 0x94, Push = 0x96, Jump = 0x99, GetUrl2 = 0x9A, DefineFunction = 0x9B, If = 0x9D, Call = 0x9E,
    GotoFrame2 = 0x9F,
};
}

// Reads of one record's payload: a read past its end fails the reader and yields zeros.
using Payload = player::ByteReader;

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes, int version, StringTable& strings)
        : bytes_(bytes), version_(version), strings_(strings), block_(std::make_shared<Block>()) {}

    // Even an empty block gets an entry: decodeRun(0) sees the end at once and appends an End as
    // code[0]. Offset 0 has to be the first one queued, since execution enters at code[0].
    std::shared_ptr<Block> run() {
        block_->version = version_;
        block_->size = static_cast<std::uint32_t>(bytes_.size());
        // The extra slot stands for the offset just past the last byte. It stays -1, so at(size)
        // gives endInsn.
        block_->insnAt.assign(bytes_.size() + 1, -1);
        pending_.push_back(0);
        bool first = true;
        while (!pending_.empty()) {
            const std::uint32_t start = pending_.front();
            pending_.pop_front();
            // Several branches may queue the same offset, or an earlier run may have passed
            // through it; decoding it again would only duplicate instructions.
            if (!first && start < block_->insnAt.size() && block_->insnAt[start] >= 0) continue;
            decodeRun(start);
            first = false;
        }
        // The shared End for every target outside the block.
        Insn end;
        end.offset = block_->size;
        block_->endInsn = static_cast<std::uint32_t>(block_->code.size());
        block_->code.push_back(end);
        // Branches were recorded with byte targets in `a`; resolve them now.
        for (std::size_t i : branches_) {
            Insn& insn = block_->code[i];
            // Reading `a` as signed brings back targets before the block. With next = 5 and a
            // branch offset of -8, the stored value is 0xFFFFFFFD, which reads as -3 here and
            // resolves to endInsn.
            const std::int64_t target = static_cast<std::int32_t>(insn.a);
            insn.a = (target < 0 || target >= static_cast<std::int64_t>(bytes_.size()))
                         ? block_->endInsn
                         : block_->at(static_cast<std::uint32_t>(target));
        }
        return block_;
    }

private:
    std::u16string text(std::string_view raw) const { return version_ >= 6 ? fromUtf8(raw) : fromLatin1(raw); }
    // The view points into a temporary string that lives until the end of this statement, so it is
    // usable only during the intern call.
    String* intern(std::string_view raw) { return strings_.intern(std::u16string_view(text(raw))); }
    std::uint32_t addString(std::string_view raw) {
        block_->strings.push_back(intern(raw));
        return static_cast<std::uint32_t>(block_->strings.size() - 1);
    }
    // Queues a byte offset for decoding. Offsets outside the block are dropped here, and branches
    // to them end up at endInsn.
    void target(std::int64_t offset) {
        if (offset >= 0 && offset < static_cast<std::int64_t>(bytes_.size())) {
            pending_.push_back(static_cast<std::uint32_t>(offset));
        }
    }
    // Appends an instruction and records it as the one that starts at its byte offset, which is
    // what lets branches find it.
    void emit(Insn insn) {
        if (insn.offset < block_->insnAt.size() && block_->insnAt[insn.offset] < 0) {
            block_->insnAt[insn.offset] = static_cast<std::int32_t>(block_->code.size());
        }
        block_->code.push_back(insn);
    }
    // Links a run to bytes that are already decoded. Without this jump, execution would go on into
    // whichever run is appended next. The jump is not entered in insnAt, since that offset belongs
    // to the instruction it leads to.
    void emitJumpTo(std::uint32_t offset, std::uint32_t at) {
        Insn jump;
        jump.code = op::Jump;
        jump.offset = at;
        jump.a = offset;
        branches_.push_back(block_->code.size());
        block_->code.push_back(jump);
    }
    // Closes a run without touching insnAt. A branch to a record that is cut off therefore finds
    // no instruction at its offset and resolves to the shared endInsn.
    void emitEnd(std::uint32_t at) {
        Insn end;
        end.offset = at;
        block_->code.push_back(end);
    }

    // Decodes records from pos until an End, the end of the block, a cut-off record or bytes that
    // are already decoded. Jump and If do not stop it: the bytes after them are decoded as well,
    // while their targets wait in the queue.
    void decodeRun(std::uint32_t pos) {
        const std::uint32_t size = static_cast<std::uint32_t>(bytes_.size());
        bool firstRecord = true;
        while (true) {
            if (pos >= size) {
                emitEnd(size);
                return;
            }
            if (!firstRecord && block_->insnAt[pos] >= 0) {
                emitJumpTo(pos, pos);
                return;
            }
            firstRecord = false;
            const std::uint8_t code = bytes_[pos];
            if (code == 0) {
                Insn end;
                end.offset = pos;
                emit(end);
                return;
            }
            std::uint32_t next = pos + 1;
            std::span<const std::uint8_t> payload;
            if (code >= 0x80) {
                if (pos + 3 > size) {
                    emitEnd(pos);
                    return;
                }
                // The length is little-endian and does not count the three header bytes. For a
                // Jump at offset 10 with length bytes 02 00, next is 10 + 3 + 2 = 15.
                const std::uint32_t length = bytes_[pos + 1] | (bytes_[pos + 2] << 8);
                next = pos + 3 + length;
                if (next > size) {
                    emitEnd(pos);
                    return;
                }
                payload = bytes_.subspan(pos + 3, length);
            }
            Insn insn;
            insn.code = code;
            insn.offset = pos;
            Payload in(payload);
            switch (code) {
            case op::GotoFrame:
                insn.u16 = in.u16();
                break;
            case op::GetUrl:
                insn.a = addString(in.string());
                insn.b = addString(in.string());
                break;
            case op::StoreRegister:
                insn.flags = in.u8();
                break;
            case op::ConstantPool: {
                auto pool = std::make_shared<ConstantPool>();
                const std::uint16_t count = in.u16();
                // The count comes from the data, so the loop also stops at the first failed read;
                // the entries read up to then are kept.
                for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
                    const std::string s = in.string();
                    if (!in.ok()) break;
                    pool->entries.push_back(intern(s));
                }
                // The raw pointer stays valid after the move below, because only the shared_ptr
                // moves and block_->pools then owns the pool.
                currentPool_ = pool.get();
                block_->pools.push_back(std::move(pool));
                insn.a = static_cast<std::uint32_t>(block_->pools.size() - 1);
                break;
            }
            case op::WaitForFrame:
                insn.u16 = in.u16();
                insn.flags = in.u8();
                break;
            case op::SetTarget:
            case op::GoToLabel:
                insn.a = addString(in.string());
                break;
            case op::WaitForFrame2:
                insn.flags = in.u8();
                break;
            case op::GotoFrame2:
                insn.flags = in.u8();
                // Bit 2 says that a further 16-bit value follows in the payload.
                if (insn.flags & 2) insn.u16 = in.u16();
                break;
            case op::GetUrl2:
                insn.flags = in.u8();
                break;
            case op::Push:
                decodePush(in, insn);
                break;
            case op::Jump:
            case op::If: {
                const auto offset = static_cast<std::int16_t>(in.u16());
                // Branch offsets count from the end of the record. With next = 15 and an offset of
                // -15 the target is 0, the start of the block.
                const std::int64_t to = static_cast<std::int64_t>(next) + offset;
                insn.a = static_cast<std::uint32_t>(static_cast<std::int32_t>(to));
                // This is the index the instruction gets from the emit after the switch, so
                // nothing may be appended to code in between.
                branches_.push_back(block_->code.size());
                target(to);
                break;
            }
            case op::With: {
                const std::uint16_t bodySize = in.u16();
                // Unlike a branch target, this remains a byte offset. Queuing it makes sure
                // decoding is also tried from there, even if straight-line decoding steps over
                // that offset.
                insn.b = std::min<std::uint32_t>(next + bodySize, size);
                target(insn.b);
                break;
            }
            case op::Try: {
                TryCode t;
                t.flags = in.u8();
                // The three sizes are read in this order, and each section starts where the one
                // before it ends. With next = 20 and sizes 10, 5 and 0, catchStart is 30, and
                // finallyStart and end are both 35. Each bound is limited to the block size.
                const std::uint16_t trySize = in.u16(), catchSize = in.u16(), finallySize = in.u16();
                if (t.flags & 4) {
                    t.catchRegister = in.u8();
                } else {
                    t.catchName = intern(in.string());
                }
                t.tryStart = next;
                t.catchStart = std::min<std::uint32_t>(next + trySize, size);
                t.finallyStart = std::min<std::uint32_t>(t.catchStart + catchSize, size);
                t.end = std::min<std::uint32_t>(t.finallyStart + finallySize, size);
                target(t.catchStart);
                target(t.finallyStart);
                target(t.end);
                block_->tries.push_back(t);
                insn.a = static_cast<std::uint32_t>(block_->tries.size() - 1);
                break;
            }
            case op::DefineFunction:
            case op::DefineFunction2: {
                // `after` is not limited to the block, so it has to be compared with size before
                // it is used as an index into insnAt.
                const std::uint32_t after = decodeFunction(in, insn, next, code == op::DefineFunction2);
                if (!in.ok()) {
                    emitEnd(pos);
                    return;
                }
                emit(insn);
                if (after >= size) {
                    emitEnd(size);
                    return;
                }
                // The body was skipped; the run goes on after it.
                if (block_->insnAt[after] >= 0) {
                    emitJumpTo(after, after);
                    return;
                }
                pos = after;
                continue;
            }
            default:
                break;
            }
            emit(insn);
            pos = next;
        }
    }

    // Appends the record's items to block_->pushes, where they lie next to each other: `a` is the
    // index of the first and `b` their number. An item whose read fails is left out and ends the
    // record, but the items before it stay.
    void decodePush(Payload& in, Insn& insn) {
        insn.a = static_cast<std::uint32_t>(block_->pushes.size());
        while (in.left() > 0) {
            const std::uint8_t type = in.u8();
            PushItem item;
            switch (type) {
            case 0: {
                const std::string s = in.string();
                if (!in.ok()) break;
                item.value = Value::string(intern(s));
                break;
            }
            case 1: {
                const std::uint32_t bits = in.u32();
                item.value = Value::number(static_cast<double>(std::bit_cast<float>(bits)));
                break;
            }
            case 2:
                item.value = Value::null();
                break;
            // The item keeps its default Value, which is undefined.
            case 3:
                break;
            case 4:
                item.kind = PushItem::Register;
                item.index = in.u8();
                break;
            case 5:
                item.value = Value::boolean(in.u8() != 0);
                break;
            case 6: {
                // The high 32-bit word of the double comes first, so 1.0 is read as 0x3FF00000 and
                // then 0.
                const std::uint64_t high = in.u32();
                const std::uint64_t low = in.u32();
                item.value = Value::number(std::bit_cast<double>((high << 32) | low));
                break;
            }
            case 7:
                item.value = Value::number(static_cast<double>(static_cast<std::int32_t>(in.u32())));
                break;
            case 8:
            case 9:
                item.kind = PushItem::Constant;
                item.index = type == 8 ? in.u8() : in.u16();
                // The pool is not owned by the item. Inside a function body it may belong to an
                // enclosing block. An index beyond the pool leaves the value undefined.
                item.expectedPool = currentPool_;
                if (currentPool_ && item.index < currentPool_->entries.size()) {
                    item.value = Value::string(currentPool_->entries[item.index]);
                }
                break;
            default:
                in = Payload(std::span<const std::uint8_t>{});  // an unknown type ends the record
                break;
            }
            if (!in.ok()) break;
            if (type > 9) break;
            block_->pushes.push_back(item);
        }
        insn.b = static_cast<std::uint32_t>(block_->pushes.size()) - insn.a;
    }

    // Reads the function header from the payload and the body from the bytes after the record,
    // then returns the offset behind the body. If the header is too short, no function is added
    // and the caller must check in.ok() before using the instruction.
    std::uint32_t decodeFunction(Payload& in, Insn& insn, std::uint32_t next, bool v2) {
        auto fn = std::make_shared<FunctionCode>();
        fn->v2 = v2;
        fn->name = intern(in.string());
        const std::uint16_t count = in.u16();
        if (v2) {
            fn->registerCount = in.u8();
            fn->flags = in.u16();
        }
        for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
            FunctionCode::Param p;
            if (v2) p.reg = in.u8();
            p.name = intern(in.string());
            if (in.ok()) fn->params.push_back(p);
        }
        const std::uint16_t codeSize = in.u16();
        if (!in.ok()) return next;
        const std::uint32_t size = static_cast<std::uint32_t>(bytes_.size());
        const std::uint32_t bodyEnd = std::min<std::uint32_t>(next + codeSize, size);
        // Offsets in the body count from its own first byte, and a branch that leaves the body
        // goes to the body's endInsn, never into this block.
        Decoder body(bytes_.subspan(next, bodyEnd - next), version_, strings_);
        // The body starts with the pool in effect at its definition. A pool declared inside the
        // body does not change currentPool_ here.
        body.currentPool_ = currentPool_;
        fn->body = body.run();
        fn->namesArguments = fn->body->mentions(strings_.intern(std::string_view("arguments")));
        fn->namesSuper = fn->body->mentions(strings_.intern(std::string_view("super")));
        block_->functions.push_back(std::move(fn));
        insn.a = static_cast<std::uint32_t>(block_->functions.size() - 1);
        return next + codeSize;
    }

    std::span<const std::uint8_t> bytes_;
    int version_;
    StringTable& strings_;
    std::shared_ptr<Block> block_;
    std::deque<std::uint32_t> pending_;
    std::vector<std::size_t> branches_;
    // Set by the latest ConstantPool record decoded. It is not reset between runs, so a queued run
    // starts with whatever pool the decoding before it left.
    const ConstantPool* currentPool_ = nullptr;
};

}  // namespace

void FunctionCode::trace(Tracer& t) const {
    t.mark(name);
    for (const Param& p : params) t.mark(p.name);
    if (body) body->trace(t);
}

// The block holds its strings by raw pointer, so a new field that refers to heap strings has to be
// marked here too.
void Block::trace(Tracer& t) const {
    for (const PushItem& p : pushes) t.mark(p.value);
    for (String* s : strings) t.mark(s);
    for (const auto& pool : pools) pool->trace(t);
    for (const auto& fn : functions) fn->trace(t);
    for (const TryCode& c : tries) t.mark(c.catchName);
}

// Compares pointers, not text: `folded` must be the interned folded string itself. A null pool
// mentions nothing.
bool poolMentions(const ConstantPool* pool, const String* folded) {
    if (!pool) return false;
    for (const String* s : pool->entries) {
        if (s->folded() == folded) return true;
    }
    return false;
}

// A body that uses constants of an enclosing block's pool is covered by the values already
// resolved in its pushes, as that pool is not in its own list. Nested functions are searched
// recursively; their body is set before they are added to the list.
bool Block::mentions(const String* folded) const {
    for (const PushItem& p : pushes) {
        if (p.value.isString() && p.value.asString()->folded() == folded) return true;
    }
    for (const String* s : strings) {
        if (s->folded() == folded) return true;
    }
    for (const auto& pool : pools) {
        if (poolMentions(pool.get(), folded)) return true;
    }
    for (const auto& fn : functions) {
        if (fn->body->mentions(folded)) return true;
    }
    return false;
}

std::shared_ptr<Block> decodeBlock(std::span<const std::uint8_t> bytes, int version, StringTable& strings) {
    return Decoder(bytes, version, strings).run();
}

}  // namespace script
