// Array: the constructor, the sort option constants and Array.prototype.
//
// Arrays may be sparse (`a.length = 1e9` costs nothing), so every method walks the elements that are
// present, never the whole length; what a method builds in proportion to the length (a join's text,
// an index array) is checked against the memory budget before it is built.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/script/builtins.h"
#include "player/script/case_mapping.h"
#include "player/script/engine.h"

namespace script {
namespace {

constexpr std::uint32_t CASEINSENSITIVE = 1;
constexpr std::uint32_t DESCENDING = 2;
constexpr std::uint32_t UNIQUESORT = 4;
constexpr std::uint32_t RETURNINDEXEDARRAY = 8;
constexpr std::uint32_t NUMERIC = 16;

// The longest array: the highest index is 2^32 - 2.
constexpr std::uint64_t MAX_LENGTH = 4294967295u;

ArrayState* thisArray(const CallArgs& c) {
    Object* o = c.self.objectOrNull();
    return o ? o->array() : nullptr;
}

bool isFunction(const Value& v) { return v.isObject() && v.asObject()->isFunction(); }

// A start or end argument: negative counts from the end, then limited to 0 ... len.
std::uint32_t relativeIndex(double n, std::uint32_t len) {
    if (n < 0) n += len;
    if (!(n > 0)) return 0;
    return n >= len ? len : static_cast<std::uint32_t>(n);
}

// Calls fn(index, value) for the present elements with index in [from, to), ascending.
template <typename Fn>
void forEachPresent(ArrayState& a, std::uint32_t from, std::uint32_t to, Fn&& fn) {
    to = std::min(to, a.length());
    const auto dense = static_cast<std::uint32_t>(std::min<std::size_t>(a.denseSize(), to));
    for (std::uint32_t i = from; i < dense; ++i) {
        if (a.has(i)) fn(i, a.get(i));
    }
    if (to <= dense || a.length() <= a.denseSize()) return;
    // The elements past the dense part, which the descending list gives first.
    const std::vector<std::uint32_t> present = a.presentIndexesDescending();
    std::size_t far = 0;
    while (far < present.size() && present[far] >= dense) ++far;
    for (std::size_t k = far; k-- > 0;) {
        const std::uint32_t i = present[k];
        if (i >= from && i < to) fn(i, a.get(i));
    }
}

using Elements = std::vector<std::pair<std::uint32_t, Value>>;

// The present elements in [from, to), for the methods that move elements around. Nothing that can
// collect runs while such a list is held, so its values need no rooting.
Elements presentElements(ArrayState& a, std::uint32_t from, std::uint32_t to) {
    Elements out;
    forEachPresent(a, from, to, [&](std::uint32_t i, const Value& v) { out.emplace_back(i, v); });
    return out;
}

// Copies the present elements of src in [from, to) into dst, index i going to i - from + offset.
void copyElements(Heap& heap, ArrayState& src, std::uint32_t from, std::uint32_t to, ArrayState& dst,
                  std::uint64_t offset) {
    forEachPresent(src, from, to, [&](std::uint32_t i, const Value& v) {
        const std::uint64_t target = i - from + offset;
        if (target < MAX_LENGTH) dst.set(heap, static_cast<std::uint32_t>(target), v);
    });
}

// ---- constructor ----

// Array(), Array(n) with a whole n from 0 to 2^31 - 1 (that length, no elements), Array(a, b ...).
Value arrayConstruct(Engine& e, CallArgs& c) {
    Object* o = nullptr;
    if (c.kind != CallKind::Call && c.self.isObject()) {
        o = c.self.asObject();
        o->becomeKind(ObjectKind::Array, std::make_unique<ArrayState>());
    } else {
        o = e.newArray();
    }
    ArrayState& a = *o->array();
    if (c.count() == 1 && c.arg(0).isNumber()) {
        const double n = c.arg(0).asNumber();
        if (n >= 0 && n <= 2147483647.0 && n == std::floor(n)) {
            a.setLength(e.heap(), static_cast<std::uint32_t>(n));
            return Value::object(o);
        }
    }
    for (const Value& v : c.args) a.push(e.heap(), v);
    return Value::object(o);
}

// ---- join and toString ----

// The arrays being joined on this thread, innermost last: one met again inside itself is a cycle.
thread_local std::vector<const Object*> activeJoins;

class JoinGuard {
public:
    explicit JoinGuard(const Object* o) { activeJoins.push_back(o); }
    ~JoinGuard() { activeJoins.pop_back(); }
    JoinGuard(const JoinGuard&) = delete;
    JoinGuard& operator=(const JoinGuard&) = delete;
};

// The text of `o` joined by sep: elements by ToString (undefined and holes as the running code
// converts undefined). An array already being joined further out gives "".
Value joinArray(Engine& e, Object* o, std::u16string_view sep) {
    if (std::find(activeJoins.begin(), activeJoins.end(), o) != activeJoins.end()) {
        return Value::string(e.names().empty);
    }
    const JoinGuard guard(o);
    ArrayState* a = o->array();
    const std::uint32_t len = a->length();
    if (len == 0) return Value::string(e.names().empty);

    const std::u16string_view holeText = e.toString(Value())->text();
    std::vector<std::uint32_t> present;
    forEachPresent(*a, 0, len, [&](std::uint32_t i, const Value&) { present.push_back(i); });
    // What the text needs at least, separators and holes alone, before a unit of it is built.
    const double atLeast = (static_cast<double>(len) - 1) * static_cast<double>(sep.size()) +
                           static_cast<double>(len - present.size()) * static_cast<double>(holeText.size());
    // Capped where no memory could hold it anyway, so the count cannot wrap around.
    e.heap().require(static_cast<std::size_t>(std::min(atLeast * sizeof(char16_t), 1e18)));

    std::u16string out;
    std::size_t checked = static_cast<std::size_t>(atLeast);
    auto grew = [&] {
        if (out.size() > checked) {
            checked = out.size() * 2;
            e.heap().require(checked * sizeof(char16_t));
        }
    };
    // Holes in [from, to): nothing to do when they and the separator are empty text.
    auto appendHoles = [&](std::uint32_t from, std::uint32_t to) {
        if (sep.empty() && holeText.empty()) return;
        for (std::uint32_t i = from; i < to; ++i) {
            if (i > 0) out += sep;
            out += holeText;
        }
        grew();
    };
    std::uint32_t next = 0;
    for (const std::uint32_t i : present) {
        appendHoles(next, i);
        if (i > 0) out += sep;
        // A conversion may run script that changes the array; read each element afresh.
        a = o->array();
        const Value v = a ? a->get(i) : Value();
        out += v.isUndefined() ? holeText : e.toText(v);
        grew();
        next = i + 1;
    }
    appendHoles(next, len);
    return e.str(std::move(out));
}

Value arrayJoin(Engine& e, CallArgs& c) {
    if (!thisArray(c)) return Value();
    if (c.arg(0).isUndefined()) return joinArray(e, c.self.asObject(), u",");
    Rooted<Value> sep(e.heap(), Value::string(e.toString(c.arg(0))));
    if (!thisArray(c)) return Value();
    return joinArray(e, c.self.asObject(), sep.get().asString()->text());
}

Value arrayToString(Engine& e, CallArgs& c) {
    if (!thisArray(c)) return Value();
    return joinArray(e, c.self.asObject(), u",");
}

// ---- adding and removing ----

Value arrayPush(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a) return Value();
    for (const Value& v : c.args) {
        if (a->length() >= MAX_LENGTH) break;
        a->push(e.heap(), v);
    }
    return Value::number(a->length());
}

Value arrayPop(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a || a->length() == 0) return Value();
    const std::uint32_t last = a->length() - 1;
    const Value v = a->get(last);
    a->setLength(e.heap(), last);
    return v;
}

Value arrayShift(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a || a->length() == 0) return Value();
    const std::uint32_t len = a->length();
    const Value first = a->get(0);
    if (a->denseSize() == len) {
        Value* data = a->denseData();
        std::move(data + 1, data + len, data);
        a->setLength(e.heap(), len - 1);
        return first;
    }
    const Elements rest = presentElements(*a, 1, len);
    a->setLength(e.heap(), 0);
    for (const auto& [i, v] : rest) a->set(e.heap(), i - 1, v);
    a->setLength(e.heap(), len - 1);
    return first;
}

Value arrayUnshift(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a) return Value();
    const std::uint32_t len = a->length();
    if (c.count() == 0) return Value::number(len);
    const Elements old = presentElements(*a, 0, len);
    a->setLength(e.heap(), 0);
    for (std::size_t k = 0; k < c.count() && k < MAX_LENGTH; ++k) {
        a->set(e.heap(), static_cast<std::uint32_t>(k), c.args[k]);
    }
    for (const auto& [i, v] : old) {
        const std::uint64_t target = std::uint64_t{i} + c.count();
        if (target < MAX_LENGTH) a->set(e.heap(), static_cast<std::uint32_t>(target), v);
    }
    const std::uint64_t newLength = std::min<std::uint64_t>(std::uint64_t{len} + c.count(), MAX_LENGTH);
    a->setLength(e.heap(), static_cast<std::uint32_t>(newLength));
    return Value::number(a->length());
}

Value arrayReverse(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a) return Value();
    const std::uint32_t len = a->length();
    if (a->denseSize() == len) {
        std::reverse(a->denseData(), a->denseData() + len);
        return c.self;
    }
    const Elements old = presentElements(*a, 0, len);
    a->setLength(e.heap(), 0);
    for (auto it = old.rbegin(); it != old.rend(); ++it) a->set(e.heap(), len - 1 - it->first, it->second);
    a->setLength(e.heap(), len);
    return c.self;
}

// ---- copies ----

Value arrayConcat(Engine& e, CallArgs& c) {
    ArrayState* a = thisArray(c);
    if (!a) return Value();
    Rooted<Object*> out(e.heap(), e.newArray());
    ArrayState& result = *out->array();
    std::uint64_t length = 0;
    auto append = [&](ArrayState& src) {
        copyElements(e.heap(), src, 0, src.length(), result, length);
        length += src.length();
    };
    append(*a);
    for (const Value& v : c.args) {
        if (ArrayState* other = v.isObject() ? v.asObject()->array() : nullptr) {
            append(*other);
        } else {
            if (length < MAX_LENGTH) result.set(e.heap(), static_cast<std::uint32_t>(length), v);
            ++length;
        }
    }
    result.setLength(e.heap(), static_cast<std::uint32_t>(std::min(length, MAX_LENGTH)));
    return Value::object(out);
}

Value arraySlice(Engine& e, CallArgs& c) {
    if (!thisArray(c)) return Value();
    const std::uint32_t len = thisArray(c)->length();
    const std::uint32_t from = relativeIndex(e.toInteger(c.arg(0)), len);
    const std::uint32_t to = c.arg(1).isUndefined() ? len : relativeIndex(e.toInteger(c.arg(1)), len);
    ArrayState* a = thisArray(c);  // the conversions may have run script
    Rooted<Object*> out(e.heap(), e.newArray());
    if (a && from < to) {
        copyElements(e.heap(), *a, from, to, *out->array(), 0);
        out->array()->setLength(e.heap(), to - from);
    }
    return Value::object(out);
}

// splice(start, count, items ...): removes count elements at start, puts the items there and returns
// the removed ones. Without arguments nothing happens.
Value arraySplice(Engine& e, CallArgs& c) {
    if (!thisArray(c) || c.count() == 0) return Value();
    const std::uint32_t len = thisArray(c)->length();
    const std::uint32_t start = relativeIndex(e.toInteger(c.arg(0)), len);
    std::uint32_t count = len - start;
    if (!c.arg(1).isUndefined()) {
        const double n = e.toInteger(c.arg(1));
        count = n > 0 ? static_cast<std::uint32_t>(std::min(n, static_cast<double>(len - start))) : 0;
    }
    ArrayState* a = thisArray(c);
    if (!a) return Value();
    Rooted<Object*> removed(e.heap(), e.newArray());
    copyElements(e.heap(), *a, start, start + count, *removed->array(), 0);
    removed->array()->setLength(e.heap(), count);

    const std::size_t items = c.count() > 2 ? c.count() - 2 : 0;
    const Elements tail = presentElements(*a, start + count, len);
    a->setLength(e.heap(), start);
    for (std::size_t k = 0; k < items && start + k < MAX_LENGTH; ++k) {
        a->set(e.heap(), static_cast<std::uint32_t>(start + k), c.args[2 + k]);
    }
    for (const auto& [i, v] : tail) {
        const std::uint64_t target = std::uint64_t{i} - count + items;
        if (target < MAX_LENGTH) a->set(e.heap(), static_cast<std::uint32_t>(target), v);
    }
    const std::uint64_t newLength = std::uint64_t{len} - count + items;
    a->setLength(e.heap(), static_cast<std::uint32_t>(std::min(newLength, MAX_LENGTH)));
    return Value::object(removed);
}

// ---- sort and sortOn ----

// Stable merge sort of `order` by cmp(a, b) (negative: a goes first). With stopOnEqual it gives up
// and returns false as soon as cmp calls two items equal; every pair that ends up adjacent is
// compared directly, so no equal pair goes unnoticed.
template <typename Cmp>
bool mergeSort(std::uint32_t* v, std::uint32_t* scratch, std::size_t n, Cmp& cmp, bool stopOnEqual) {
    if (n < 2) return true;
    const std::size_t half = n / 2;
    if (!mergeSort(v, scratch, half, cmp, stopOnEqual) || !mergeSort(v + half, scratch, n - half, cmp, stopOnEqual)) {
        return false;
    }
    // Halves already in order (sorted or nearly sorted input) cost one comparison.
    const int joint = cmp(v[half - 1], v[half]);
    if (joint == 0 && stopOnEqual) return false;
    if (joint <= 0) return true;
    std::copy(v, v + half, scratch);
    std::size_t i = 0, j = half, k = 0;
    while (i < half && j < n) {
        const int r = cmp(scratch[i], v[j]);
        if (r == 0 && stopOnEqual) return false;
        v[k++] = r > 0 ? v[j++] : scratch[i++];
    }
    while (i < half) v[k++] = scratch[i++];
    return true;
}

template <typename Cmp>
bool sortOrder(std::vector<std::uint32_t>& order, Cmp& cmp, bool stopOnEqual) {
    std::vector<std::uint32_t> scratch(order.size() / 2 + 1);
    return mergeSort(order.data(), scratch.data(), order.size(), cmp, stopOnEqual);
}

// How one sort key compares.
struct KeyOrder {
    bool caseless = false;
    bool numeric = false;
    bool descending = false;
};

KeyOrder keyOrder(std::uint32_t options) {
    return {(options & CASEINSENSITIVE) != 0, (options & NUMERIC) != 0, (options & DESCENDING) != 0};
}

// Keys of the items to sort, `fields` per item: undefined, a number (numeric order) or a string.
// Undefined keys go after all others in both directions; NaN goes after every number.
class SortKeys {
public:
    SortKeys(Heap& heap, std::vector<KeyOrder> orders) : orders_(std::move(orders)), keys_(heap) {
        for (const KeyOrder& o : orders_) anyCaseless_ = anyCaseless_ || o.caseless;
    }

    // Appends the key of the next item's next field (may run script: conversions of objects).
    void add(Engine& e, const Value& v) {
        const KeyOrder& order = orders_[keys_.values.size() % orders_.size()];
        if (v.isUndefined()) {
            keys_.values.push_back(Value());
        } else if (order.numeric) {
            keys_.values.push_back(Value::number(e.toNumber(v)));
        } else {
            keys_.values.push_back(Value::string(e.toString(v)));
        }
        if (anyCaseless_) {
            const Value& key = keys_.values.back();
            const bool fold = order.caseless && key.isString();
            folded_.push_back(fold ? toLowerText(key.asString()->text()) : std::u16string());
        }
    }

    int compare(std::uint32_t a, std::uint32_t b) const {
        const std::size_t fields = orders_.size();
        for (std::size_t f = 0; f < fields; ++f) {
            const int r = compareKey(a * fields + f, b * fields + f, orders_[f]);
            if (r != 0) return r;
        }
        return 0;
    }

private:
    int compareKey(std::size_t i, std::size_t j, const KeyOrder& order) const {
        const Value& a = keys_.values[i];
        const Value& b = keys_.values[j];
        if (a.isUndefined() || b.isUndefined()) {
            return a.isUndefined() == b.isUndefined() ? 0 : a.isUndefined() ? 1 : -1;
        }
        int r = 0;
        if (order.numeric) {
            const double x = a.asNumber(), y = b.asNumber();
            const bool nx = std::isnan(x), ny = std::isnan(y);
            r = (nx || ny) ? (nx == ny ? 0 : nx ? 1 : -1) : (x < y ? -1 : x > y ? 1 : 0);
        } else {
            const int t = order.caseless ? folded_[i].compare(folded_[j])
                                         : a.asString()->text().compare(b.asString()->text());
            r = t < 0 ? -1 : t > 0 ? 1 : 0;
        }
        return order.descending ? -r : r;
    }

    std::vector<KeyOrder> orders_;
    RootedValues keys_;
    std::vector<std::u16string> folded_;
    bool anyCaseless_ = false;
};

// The elements of an array being sorted: the present values (kept alive, since comparators and
// conversions run script that may change the array) and their indexes.
struct SortItems {
    explicit SortItems(Heap& heap) : values(heap) {}
    RootedValues values;
    std::vector<std::uint32_t> indexes;
    std::uint32_t length = 0;
};

void collectItems(ArrayState& a, SortItems& items) {
    items.length = a.length();
    forEachPresent(a, 0, items.length, [&](std::uint32_t i, const Value& v) {
        items.values.values.push_back(v);
        items.indexes.push_back(i);
    });
}

// Ends a sort: `order` lists the items in sorted order (the ones left out of the comparison last).
// RETURNINDEXEDARRAY gives the original indexes, holes last; otherwise the array is rewritten with
// the holes at the end and returned.
Value finishSort(Engine& e, const CallArgs& c, const SortItems& items, const std::vector<std::uint32_t>& order,
                 std::uint32_t options) {
    if (options & RETURNINDEXEDARRAY) {
        e.heap().require(std::size_t{items.length} * sizeof(Value));
        Rooted<Object*> out(e.heap(), e.newArray());
        ArrayState& result = *out->array();
        for (const std::uint32_t k : order) result.push(e.heap(), Value::number(items.indexes[k]));
        std::size_t nextPresent = 0;
        for (std::uint32_t i = 0; i < items.length; ++i) {
            if (nextPresent < items.indexes.size() && items.indexes[nextPresent] == i) {
                ++nextPresent;
            } else {
                result.push(e.heap(), Value::number(i));
            }
        }
        return Value::object(out);
    }
    ArrayState* a = thisArray(c);
    if (!a) return c.self;
    a->setLength(e.heap(), 0);
    for (std::uint32_t k = 0; k < order.size(); ++k) a->set(e.heap(), k, items.values.values[order[k]]);
    a->setLength(e.heap(), items.length);
    return c.self;
}

std::vector<std::uint32_t> identityOrder(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    return order;
}

// sort(compare, options): undefined elements stay out of the comparison and follow the others.
Value sortWithFunction(Engine& e, const CallArgs& c, const Value& compare, std::uint32_t options) {
    SortItems items(e.heap());
    collectItems(*thisArray(c), items);
    std::vector<std::uint32_t> order, undefinedOnes;
    for (std::uint32_t k = 0; k < items.values.values.size(); ++k) {
        (items.values.values[k].isUndefined() ? undefinedOnes : order).push_back(k);
    }
    const bool unique = (options & UNIQUESORT) != 0;
    if (unique && undefinedOnes.size() > 1) return Value::number(0);
    const bool descending = (options & DESCENDING) != 0;
    // One argument buffer for every call of the comparator.
    RootedValues args(e.heap());
    args.values.resize(2);
    auto cmp = [&](std::uint32_t a, std::uint32_t b) {
        args.values[0] = items.values.values[a];
        args.values[1] = items.values.values[b];
        const double r = e.toNumber(e.call(compare, Value(), args.values));
        const int s = r < 0 ? -1 : r > 0 ? 1 : 0;
        return descending ? -s : s;
    };
    if (!sortOrder(order, cmp, unique)) return Value::number(0);
    order.insert(order.end(), undefinedOnes.begin(), undefinedOnes.end());
    return finishSort(e, c, items, order, options);
}

// sort(options) and sortOn: by keys of the elements (the element itself, or its fields).
Value sortByKeys(Engine& e, const CallArgs& c, const std::vector<String*>* fieldNames,
                 const std::vector<std::uint32_t>& fieldOptions, std::uint32_t options) {
    SortItems items(e.heap());
    collectItems(*thisArray(c), items);
    std::vector<KeyOrder> orders;
    for (const std::uint32_t o : fieldOptions) orders.push_back(keyOrder(o));
    SortKeys keys(e.heap(), std::move(orders));
    for (std::size_t k = 0; k < items.values.values.size(); ++k) {
        if (!fieldNames) {
            keys.add(e, items.values.values[k]);
            continue;
        }
        for (String* name : *fieldNames) {
            const Value& item = items.values.values[k];
            keys.add(e, item.isObject() ? e.getMember(item, name) : Value());
        }
    }
    std::vector<std::uint32_t> order = identityOrder(items.values.values.size());
    auto cmp = [&](std::uint32_t a, std::uint32_t b) { return keys.compare(a, b); };
    if (!sortOrder(order, cmp, (options & UNIQUESORT) != 0)) return Value::number(0);
    return finishSort(e, c, items, order, options);
}

Value arraySort(Engine& e, CallArgs& c) {
    if (!thisArray(c)) return Value();
    if (isFunction(c.arg(0))) {
        const std::uint32_t options = c.count() > 1 ? e.toUint32(c.arg(1)) : 0;
        if (!thisArray(c)) return Value();
        return sortWithFunction(e, c, c.arg(0), options);
    }
    const std::uint32_t options = c.arg(0).isUndefined() ? 0 : e.toUint32(c.arg(0));
    if (!thisArray(c)) return Value();
    return sortByKeys(e, c, nullptr, {options}, options);
}

// sortOn(field, options): field is a name or (from version 8) an array of names, ties on one broken by
// the next; options a number for all fields or (from version 8) an array with one per field.
Value arraySortOn(Engine& e, CallArgs& c) {
    if (!thisArray(c)) return Value();
    const bool lists = e.version() >= 8;
    RootedValues names(e.heap());
    Object* fieldList = c.arg(0).objectOrNull();
    if (lists && fieldList && fieldList->array()) {
        const Elements fields = presentElements(*fieldList->array(), 0, fieldList->array()->length());
        RootedValues fieldValues(e.heap());
        for (const auto& [i, v] : fields) fieldValues.values.push_back(v);
        for (const Value& v : fieldValues.values) names.values.push_back(Value::string(e.toName(v)));
    } else {
        names.values.push_back(Value::string(e.toName(c.arg(0))));
    }
    if (names.values.empty()) return c.self;

    std::vector<std::uint32_t> fieldOptions(names.values.size(), 0);
    std::uint32_t options = 0;
    Object* optionList = c.arg(1).objectOrNull();
    if (lists && optionList && optionList->array()) {
        for (std::uint32_t f = 0; f < fieldOptions.size(); ++f) {
            ArrayState* list = optionList->array();
            if (!list) break;
            fieldOptions[f] = e.toUint32(list->get(f));
            options |= fieldOptions[f];
        }
    } else {
        options = c.arg(1).isUndefined() ? 0 : e.toUint32(c.arg(1));
        std::fill(fieldOptions.begin(), fieldOptions.end(), options);
    }
    if (!thisArray(c)) return Value();
    std::vector<String*> fieldNames;
    for (const Value& v : names.values) fieldNames.push_back(v.asString());
    return sortByKeys(e, c, &fieldNames, fieldOptions, options);
}

}  // namespace

void openArray(Engine& e) {
    Object* proto = e.newObject();
    e.protos().array = proto;
    Object* ctor = e.defineClass("Array", arrayConstruct, proto);
    constexpr std::uint32_t constant = attr::DontEnum | attr::ReadOnly;
    e.defineValue(ctor, "CASEINSENSITIVE", Value::number(CASEINSENSITIVE), constant);
    e.defineValue(ctor, "DESCENDING", Value::number(DESCENDING), constant);
    e.defineValue(ctor, "UNIQUESORT", Value::number(UNIQUESORT), constant);
    e.defineValue(ctor, "RETURNINDEXEDARRAY", Value::number(RETURNINDEXEDARRAY), constant);
    e.defineValue(ctor, "NUMERIC", Value::number(NUMERIC), constant | attr::OnlyV7);

    e.defineMethod(proto, "concat", arrayConcat);
    e.defineMethod(proto, "join", arrayJoin);
    e.defineMethod(proto, "pop", arrayPop);
    e.defineMethod(proto, "push", arrayPush);
    e.defineMethod(proto, "reverse", arrayReverse);
    e.defineMethod(proto, "shift", arrayShift);
    e.defineMethod(proto, "slice", arraySlice);
    e.defineMethod(proto, "sort", arraySort);
    e.defineMethod(proto, "sortOn", arraySortOn, attr::Hidden | attr::OnlyV6);
    e.defineMethod(proto, "splice", arraySplice);
    e.defineMethod(proto, "toString", arrayToString);
    e.defineMethod(proto, "unshift", arrayUnshift);
}

}  // namespace script
