/*
 * Keeps one interned String per distinct text, so equal names can be compared by pointer, and
 * links each to its lowercase form. The intern overloads look the text up first and hand a new
 * string to adopt, which enters it in the table and sets its folded form. During a sweep the heap
 * calls onSweep, which takes dying strings out again.
 */
#include "player/script/string_table.h"

namespace script {
namespace {

// The value of a canonical array index ("0", "42", at most 4294967294), else -1.
std::int64_t canonicalIndex(std::u16string_view text) {
    if (text.empty() || text.size() > 10) return -1;
    // "0" is an index but "007" is not, so it stays a name distinct from "7".
    if (text.size() > 1 && text[0] == u'0') return -1;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value <= 4294967294LL ? value : -1;
}

bool hasUpperAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= u'A' && c <= u'Z') return true;
    }
    return false;
}

}  // namespace

std::uint32_t hashText(std::u16string_view text) {
    // FNV-1a over the code units.
    std::uint32_t h = 2166136261u;
    for (char16_t c : text) {
        h ^= static_cast<std::uint32_t>(c);
        h *= 16777619u;
    }
    return h;
}

// The hash and index are computed from text_, so text_ must be declared before them.
String::String(std::u16string text)
    : text_(std::move(text)), hash_(hashText(text_)), index_(canonicalIndex(text_)) {
    isStringCell_ = true;
    mayBePath_ = text_.find_first_of(u":/.") != std::u16string::npos;
    maySpecial_ = !text_.empty() && (text_[0] == u'_' || text_[0] == u'$' || text_[0] == u't' || text_[0] == u'T');
}

std::size_t StringTable::Hash::operator()(std::u16string_view v) const { return hashText(v); }

StringTable::StringTable(Heap& heap) : heap_(heap) { heap_.setSweepHook(&StringTable::onSweep, this); }

// Without this the heap would keep calling onSweep with a pointer to a destroyed table.
StringTable::~StringTable() { heap_.setSweepHook(nullptr, nullptr); }

void StringTable::onSweep(void* self, Cell* dying) {
    auto* table = static_cast<StringTable*>(self);
    if (!dying->isStringCell_) return;
    auto* s = static_cast<String*>(dying);
    // An uninterned string may share its text with an interned one, which must stay in the table.
    if (s->interned_) table->table_.erase(s);
}

void StringTable::adopt(String* s) {
    s->interned_ = true;
    table_.insert(s);
    if (hasUpperAscii(s->text_)) {
        std::u16string lower = s->text_;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        }
        // The lowercase text has no capitals left, so this recursion ends after one level.
        s->folded_ = intern(std::u16string_view(lower));
    } else {
        s->folded_ = s;
    }
}

String* StringTable::intern(std::u16string_view text) {
    if (auto found = table_.find(text); found != table_.end()) return *found;
    String* s = heap_.make<String>(std::u16string(text));
    adopt(s);
    return s;
}

String* StringTable::intern(std::string_view ascii) {
    std::u16string text(ascii.begin(), ascii.end());
    return intern(std::u16string_view(text));
}

String* StringTable::intern(String* s) {
    if (s->interned_) return s;
    // The result may be a different cell from the argument, so callers must go on with the
    // returned one.
    if (auto found = table_.find(std::u16string_view(s->text_)); found != table_.end()) return *found;
    adopt(s);
    return s;
}

}  // namespace script
