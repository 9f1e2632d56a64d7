// Script strings (immutable UTF-16, as the language counts lengths and indexes) and the table of
// interned strings. Names of properties and variables are interned, so a property is found by
// comparing pointers; each interned string also knows its ASCII-lowercase twin, which is how the
// case-insensitive names of older movies are matched without rescanning text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "player/script/heap.h"

namespace script {

class String final : public Cell {
public:
    explicit String(std::u16string text);
    const std::u16string& text() const { return text_; }
    std::size_t length() const { return text_.size(); }
    std::uint32_t hash() const { return hash_; }
    bool interned() const { return interned_; }
    // For an interned string: the interned ASCII-lowercase form (itself when it has no A-Z).
    String* folded() const { return folded_; }
    // Array index value when the text is a canonical index ("0", "17"; not "01"), else -1.
    std::int64_t arrayIndex() const { return index_; }
    // The text holds ':', '/' or '.', so as a variable name it may be a path.
    bool mayBePath() const { return mayBePath_; }
    // The text could be one of the special variable names (this, _root, _levelN, $version ...).
    bool maySpecial() const { return maySpecial_; }

    void trace(Tracer& t) override { t.mark(folded_); }
    std::size_t extraBytes() const override { return text_.capacity() * sizeof(char16_t); }

private:
    friend class StringTable;
    std::u16string text_;
    std::uint32_t hash_;
    std::int64_t index_;
    String* folded_ = nullptr;
    bool interned_ = false;
    bool mayBePath_ = false;
    bool maySpecial_ = false;
};

// Interned strings are weak: one nobody references is freed by the collector and leaves the table.
class StringTable {
public:
    explicit StringTable(Heap& heap);
    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    String* intern(std::u16string_view text);
    String* intern(std::string_view ascii);
    // Interns an existing string in place when no equal one is interned yet.
    String* intern(String* s);
    std::size_t size() const { return table_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const String* s) const { return s->hash(); }
        std::size_t operator()(std::u16string_view v) const;
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const String* a, const String* b) const { return a == b || a->text() == b->text(); }
        bool operator()(const String* a, std::u16string_view b) const { return a->text() == b; }
        bool operator()(std::u16string_view a, const String* b) const { return b->text() == a; }
    };
    void adopt(String* s);
    static void onSweep(void* self, Cell* dying);

    Heap& heap_;
    std::unordered_set<String*, Hash, Equal> table_;
};

std::uint32_t hashText(std::u16string_view text);

}  // namespace script
