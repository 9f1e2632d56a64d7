// Array: the constructor forms, sparse arrays (a length of 1e9 costs only the present elements),
// the memory check of what grows with the length, cycles in join, the sort options and compare
// functions (stability, the undefined elements, comparators that run the collector or throw), sortOn,
// and the methods that move elements.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

// Checks the script Array built-in by calling it through the engine's C++ interface and comparing
// the result, mostly as joined text. Holes and undefined elements look alike in that text, and how
// they print depends on the movie version, so tests pick a version before reading it and ask the
// array state directly where the difference matters. Arrays and functions built here sit in Rooted
// holders, because a later call may run the collector. The native compare functions share a call
// counter and a pointer to the array being sorted, which a test has to set before it starts the
// sort.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds arrays for the tests and reads lengths and elements straight from the array state, so
// that a check does not depend on the script-side conversions it is meant to test.
class ArrayTest : public BuiltinTest {
protected:
    // The elements are copied into a rooted list before the array is allocated. The result itself
    // is no longer rooted on return, so callers put it in a Rooted or hand it straight to a call
    // that keeps it.
    Value list(std::initializer_list<Value> elements) {
        RootedValues keep(e.heap());
        keep.values.assign(elements);
        return Value::object(e.newArray(keep.values));
    }
    // A string the heap owns alone (not interned), so a missing root shows up under the sanitizer.
    Value fresh(std::string_view ascii) { return e.str(std::u16string(ascii.begin(), ascii.end())); }
    // Reads the array state without a script member lookup. To tell a hole from an element holding
    // undefined, ask has() on the state instead.
    Value at(const Value& a, std::uint32_t i) { return a.asObject()->array()->get(i); }
    std::uint32_t length(const Value& a) { return a.asObject()->array()->length(); }
    // Assigns the length member as a script would. A longer length adds holes and no elements: a
    // list of 3 set to 5 has nothing present at 3 and 4.
    void setLength(const Value& a, double n) { e.setMember(a, e.names().length, num(n)); }
    Value constant(std::string_view name) { return member(global("Array"), name); }
};

// Runs each argument list twice, with new and as a plain call, since both must give a real array
// with the Array prototype.
TEST_F(ArrayTest, ConstructorForms) {
    // Only a single number that is a whole length sets the length: 3 gives three holes, printed as
    // two commas. The string "3", a fraction, a negative number and 2147483648 (2 to the 31st)
    // each become the one element, and two or more arguments are the elements themselves.
    const struct {
        std::vector<Value> args;
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {{}, 0, ""},
        {{num(3)}, 3, ",,"},
        {{num(0)}, 0, ""},
        {{num(-1)}, 1, "-1"},            // not a whole length: an element
        {{num(1.5)}, 1, "1.5"},
        {{num(2147483648.0)}, 1, "2147483648"},
        {{str("3")}, 1, "3"},
        {{num(1), num(2), num(3)}, 3, "1,2,3"},
        {{num(2), num(3)}, 2, "2,3"},
    };
    useVersion(6);  // holes print as empty text
    for (const auto& c : cases) {
        for (const bool withNew : {true, false}) {
            RootedValues args(e.heap());
            args.values = c.args;
            Rooted<Value> a(e.heap(), withNew ? e.construct(global("Array"), args.values)
                                              : e.call(global("Array"), Value(), args.values));
            // The checks below read through array(), so a wrong kind of result has to stop the
            // test here.
            ASSERT_TRUE(a.get().isObject() && a.get().asObject()->array()) << c.text;
            EXPECT_EQ(length(a), c.length) << c.text;
            EXPECT_EQ(text(a), c.text);
            EXPECT_EQ(a.get().asObject()->proto(), e.protos().array);
        }
    }
}

// Tries to overwrite each constant and reads it again, then lists the constructor's enumerable
// members, which must be none.
TEST_F(ArrayTest, ConstantsAreHiddenReadOnlyAndNumericComesWithVersionSeven) {
    const struct {
        const char* name;
        double value;
    } cases[] = {{"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4}, {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(constant(c.name).asNumber(), c.value) << c.name;
        // The write has to be ignored without an error: reading afterwards still gives the first
        // value, not 99.
        e.setMember(global("Array"), c.name, num(99));
        EXPECT_EQ(constant(c.name).asNumber(), c.value) << c.name;
    }
    EXPECT_TRUE(e.enumerate(global("Array").asObject()).empty());
    // The same engine is switched to an older movie version, so visibility is decided when the
    // member is read and not when the engine is built. DESCENDING stays readable.
    useVersion(6);
    EXPECT_TRUE(constant("NUMERIC").isUndefined());
    EXPECT_EQ(constant("DESCENDING").asNumber(), 2);
}

// Null prints as "null" in both versions; only undefined and holes change, from empty text to
// "undefined".
TEST_F(ArrayTest, JoinConvertsUndefinedAndHolesByVersion) {
    Rooted<Value> a(e.heap(), list({Value(), Value::null(), num(1)}));
    setLength(a, 5);  // two holes
    useVersion(6);
    EXPECT_EQ(text(a), ",null,1,,");
    useVersion(7);
    EXPECT_EQ(text(a), "undefined,null,1,undefined,undefined");
    // An explicit undefined separator counts as a missing one and gives commas.
    EXPECT_EQ(text(callMethod(a, "join", {Value()})), "undefined,null,1,undefined,undefined");
    // The separator is converted to text, so 0 is put between the parts: "null", "0", "1", "0"
    // reads as "null010".
    EXPECT_EQ(text(callMethod(a, "join", {num(0)})), "undefined0null010undefined0undefined");
}

// Here a is [1, 2, a, b] and b is ["x", a]. An array met again while its own join is still running
// adds empty text, which ends the recursion but keeps the separators around it.
TEST_F(ArrayTest, ArraysInsideThemselvesJoinAsEmpty) {
    Rooted<Value> a(e.heap(), list({num(1), num(2)}));
    Rooted<Value> b(e.heap(), list({str("x"), a}));
    callMethod(a, "push", {a});
    callMethod(a, "push", {b});
    EXPECT_EQ(text(a), "1,2,,x,");
    // Starting from b, the inner a gives "1,2,," because both a itself and b are already being
    // joined.
    EXPECT_EQ(text(b), "x,1,2,,");
    // The separator applies to the outer array only: b is converted with the ordinary comma and so
    // ends in "x,".
    EXPECT_EQ(text(callMethod(a, "join", {str("-")})), "1-2--x,");
}

// The operations walk present elements only: each of these on a length of 1e9 would take seconds
// (and gigabytes) per element otherwise.
TEST_F(ArrayTest, SparseArraysCostOnlyTheirElements) {
    constexpr double huge = 1e9;
    // Gives a new array per call, with "x" at index 5 as its one element, because the steps below
    // change the array they work on.
    auto sparse = [&] {
        Value a = list({});
        setLength(a, huge);
        e.setMember(a, "5", str("x"));
        return a;
    };
    useVersion(6);  // holes join as empty text
    Rooted<Value> a(e.heap(), sparse());
    // An empty separator keeps the text at one character; with a comma it would need almost a
    // billion.
    EXPECT_EQ(text(callMethod(a, "join", {str("")})), "x");

    // Index i moves to length - 1 - i, so 5 goes to 999999994, which is 1e9 - 6, and index 5
    // becomes a hole.
    callMethod(a, "reverse");
    EXPECT_EQ(length(a), huge);
    EXPECT_EQ(text(at(a, 1e9 - 6)), "x");
    EXPECT_FALSE(a.get().asObject()->array()->has(5));

    Rooted<Value> b(e.heap(), sparse());
    // Index 0 is a hole, so shift returns undefined, yet it still moves "x" from 5 to 4 and
    // shortens the array by one.
    EXPECT_TRUE(callMethod(b, "shift").isUndefined());
    EXPECT_EQ(length(b), huge - 1);
    EXPECT_EQ(text(at(b, 4)), "x");
    // Two new elements at the front move "x" from 4 to 6, and the length goes from 1e9 - 1 to 1e9
    // + 1.
    EXPECT_EQ(callMethod(b, "unshift", {num(1), num(2)}).asNumber(), huge + 1);
    EXPECT_EQ(text(at(b, 6)), "x");

    // The end -10 counts from the length 1e9 + 1, so the slice holds 1e9 + 1 - 10 - 3 places and
    // "x" moves from 6 to 3.
    Rooted<Value> s(e.heap(), callMethod(b, "slice", {num(3), num(-10)}));
    EXPECT_EQ(length(s), huge + 1 - 13);
    EXPECT_EQ(text(at(s, 3)), "x");

    // The added 7 goes after the holes, at index 1e9 + 1, and not after the last present element.
    Rooted<Value> c(e.heap(), callMethod(b, "concat", {num(7)}));
    EXPECT_EQ(length(c), huge + 2);
    EXPECT_EQ(at(c, huge + 1).asNumber(), 7);

    // Takes out indexes 1 to 10 and puts in one element, a net loss of 9. The "x" at 6 is the
    // sixth one removed, hence index 5 of the result.
    Rooted<Value> removed(e.heap(), callMethod(b, "splice", {num(1), num(10), str("y")}));
    EXPECT_EQ(length(removed), 10u);
    EXPECT_EQ(text(at(removed, 5)), "x");
    EXPECT_EQ(length(b), huge + 1 - 9);
    EXPECT_EQ(text(at(b, 1)), "y");

    // Sorting packs the two present elements at 0 and 1 and leaves the rest as holes, while the
    // length stays 1e9.
    Rooted<Value> d(e.heap(), sparse());
    e.setMember(d, "900000000", str("a"));
    EXPECT_EQ(callMethod(d, "sort").asObject(), d.get().asObject());
    EXPECT_EQ(length(d), huge);
    EXPECT_EQ(text(at(d, 0)), "a");
    EXPECT_EQ(text(at(d, 1)), "x");
    EXPECT_FALSE(d.get().asObject()->array()->has(2));
}

// A player's memory: a fixed budget that refuses what would exceed it.
class Budget final : public MemoryAccount {
public:
    explicit Budget(std::size_t bytes) : left_(bytes) {}
    // Compares before subtracting, since left_ is unsigned and would wrap round. A refusal changes
    // nothing: with 100 left, asking for 150 returns false and 100 stay available.
    bool reserve(std::size_t bytes) override {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    // Adds the bytes back without a limit, so the total is right only if releases match earlier
    // reservations.
    void release(std::size_t bytes) override { left_ += bytes; }

private:
    // Bytes still available, lowered by a granted reserve and raised by release.
    std::size_t left_;
};

// Uses a plain TEST because the fixture's engine has no memory account. Each method must end in an
// out-of-memory abort and not try to build a result sized by the length.
TEST(ArrayMemoryTest, WhatGrowsWithTheLengthIsCheckedBeforeItIsBuilt) {
    // 32 MiB, declared before the engine so that it outlives it: the engine may still hand memory
    // back while it is destroyed.
    Budget budget(32u << 20);
    Engine e(&budget);
    Rooted<Value> a(e.heap(), Value::object(e.newArray()));
    // Setting the length costs almost nothing, but a join needs a separator for nearly each of the
    // 1e9 places and an index list needs an entry for each, both far beyond the budget.
    e.setMember(a, e.names().length, Value::number(1e9));
    e.setMember(a, "5", Value::number(1));
    Rooted<Value> comma(e.heap(), e.str(","));
    // 8 is RETURNINDEXEDARRAY, which makes the size of the sort's result follow the length; an
    // ordinary sort would handle just the one element.
    Rooted<Value> indexed(e.heap(), Value::number(8));
    const struct {
        const char* method;
        const Value* arg;
    } cases[] = {{"join", &comma.get()}, {"toString", nullptr}, {"sort", &indexed.get()}};
    for (const auto& c : cases) {
        // A null arg stands for a call without arguments, as toString needs. The span points into
        // the Rooted above, so the value stays alive during the call.
        const std::span<const Value> args = c.arg ? std::span<const Value>(c.arg, 1) : std::span<const Value>();
        try {
            // Reaching the line after this call is the failure; an abort with another reason is
            // caught below and reported too.
            e.callMethod(a, e.intern(c.method), args);
            ADD_FAILURE() << c.method << " built its result";
        } catch (const ScriptAbort& abort) {
            EXPECT_EQ(abort.reason, AbortReason::OutOfMemory) << c.method;
        }
    }
    // Small ones still work within the same budget.
    Rooted<Value> b(e.heap(), Value::object(e.newArray()));
    // Runs on the engine that has just refused three calls, so an abort must leave it usable.
    e.setMember(b, "0", Value::number(1));
    e.setMember(b, "1", Value::number(2));
    EXPECT_EQ(e.toText(e.callMethod(b, e.intern("join"), std::span<const Value>(&comma.get(), 1))), u"1,2");
}

// Sorts the same eight places under each option sum. Options add up, so 3 is CASEINSENSITIVE with
// DESCENDING and 18 is NUMERIC with DESCENDING.
TEST_F(ArrayTest, SortOptions) {
    // Descending turns the comparison round but not the order of equal elements: option 3 gives
    // "b,B" just as option 1 does. With 18 the three NaN come first, still as b, B, a, and then 10
    // and 2.
    const struct {
        double options;
        const char* sorted;
    } cases[] = {
        {0, "10,2,B,a,b"},
        {1, "10,2,a,b,B"},   // CASEINSENSITIVE: b and B are equal and keep their order
        {2, "b,a,B,2,10"},   // DESCENDING: undefined and the hole still last
        {3, "b,B,a,2,10"},
        {16, "2,10,b,B,a"},  // NUMERIC: NaN after the numbers, equal among themselves
        {18, "b,B,a,10,2"},
    };
    useVersion(7);
    for (const auto& c : cases) {
        // Two undefined elements plus the hole made by the next line show that the sort sets both
        // kinds apart from the values it compares.
        Rooted<Value> a(e.heap(), list({str("b"), num(10), Value(), str("B"), str("a"), num(2), Value()}));
        setLength(a, 8);
        Rooted<Value> r(e.heap(), callMethod(a, "sort", {num(c.options)}));
        EXPECT_EQ(r.get().asObject(), a.get().asObject());
        EXPECT_EQ(text(a), std::string(c.sorted) + ",undefined,undefined,undefined") << "options " << c.options;
        EXPECT_EQ(length(a), 8u);
        // The text prints "undefined" for both, so only has() shows that index 6 holds an
        // undefined element and index 7 is still a hole.
        EXPECT_TRUE(a.get().asObject()->array()->has(6));
        EXPECT_FALSE(a.get().asObject()->array()->has(7));
    }
    // As text "-1" would come before "-20"; by number -20 is first, and NaN goes last.
    Rooted<Value> n(e.heap(), list({num(kNaN), num(3), num(-1), num(-20), num(2.5)}));
    callMethod(n, "sort", {constant("NUMERIC")});
    EXPECT_EQ(text(n), "-20,-1,2.5,3,NaN");
}

// A unique sort that finds equal elements returns the number 0 and changes nothing; without
// duplicates it sorts in place and returns the array. An indexed sort returns the order as a new
// list of positions.
TEST_F(ArrayTest, UniqueSortAndIndexedSortLeaveTheArrayAlone) {
    Rooted<Value> dup(e.heap(), list({str("b"), str("a"), str("B")}));
    EXPECT_EQ(callMethod(dup, "sort", {num(4 | 1)}).asNumber(), 0);  // b and B are equal ignoring case
    EXPECT_EQ(text(dup), "b,a,B");
    // Without the ignore-case flag B and b differ, so the same array now sorts, capitals first.
    Rooted<Value> r(e.heap(), callMethod(dup, "sort", {num(4)}));
    EXPECT_EQ(r.get().asObject(), dup.get().asObject());
    EXPECT_EQ(text(dup), "B,a,b");

    Rooted<Value> a(e.heap(), list({str("c"), Value(), str("a"), num(30), num(5)}));
    setLength(a, 7);
    useVersion(7);
    // 30 and 5 sit at 3 and 4, so they follow the two NaN at 0 and 2. The undefined at 1 and the
    // holes 5 and 6 end the list even when descending.
    Rooted<Value> idx(e.heap(), callMethod(a, "sort", {num(8 | 16 | 2)}));
    EXPECT_EQ(text(idx), "0,2,3,4,1,5,6");  // the NaN of "c" and "a" before the numbers when descending
    EXPECT_EQ(text(a), "c,undefined,a,30,5,undefined,undefined");
    // As text the order is "30", "5", "a", "c", giving positions 3, 4, 2, 0, before the undefined
    // element and the holes.
    EXPECT_EQ(text(callMethod(a, "sort", {num(8)})), "3,4,2,0,1,5,6");
    // Undefined elements are not left out of the unique check: two of them are duplicates.
    Rooted<Value> undefinedTwice(e.heap(), list({Value(), num(1), Value()}));
    EXPECT_EQ(callMethod(undefinedTwice, "sort", {num(4)}).asNumber(), 0);
}

// Raised by byNumber and hostileCompare. A test that reads it sets it to zero first, as the count
// carries over between tests.
int compareCalls = 0;
// The array that hostileCompare empties. It is a bare pointer that keeps nothing alive, so the
// test holds the array in a Rooted and sets this back to null when done.
Object* sortedArray = nullptr;

// A negative result puts the first argument first. Text that is no number makes the difference
// NaN, which the sort takes as equal.
Value byNumber(Engine& e, CallArgs& c) {
    ++compareCalls;
    return Value::number(e.toNumber(c.arg(0)) - e.toNumber(c.arg(1)));
}
Value alwaysNaN(Engine&, CallArgs&) { return Value::number(kNaN); }
// Raises the string "stop" inside the comparison; the sort has to let it out to its caller, where
// it arrives as a ScriptThrow.
Value throwing(Engine& e, CallArgs&) {
    e.throwValue(e.str("stop"));
    return Value();
}
// Compares the numbers after a letter ("k12") after emptying the array and collecting: the values
// being sorted must be kept alive by the sort itself.
Value hostileCompare(Engine& e, CallArgs& c) {
    ++compareCalls;
    // Setting the length to 0 drops the array's own hold on its elements, so that the collection
    // on the next line would free whatever the sort does not root.
    e.setMember(Value::object(sortedArray), e.names().length, Value::number(0));
    e.collectGarbage();
    const double x = std::stod(std::string(e.toText(c.arg(0)).begin() + 1, e.toText(c.arg(0)).end()));
    const double y = std::stod(std::string(e.toText(c.arg(1)).begin() + 1, e.toText(c.arg(1)).end()));
    return Value::number(x - y);
}

// Runs the same compare function with the descending, indexed and unique options, then functions
// that give NaN or throw.
TEST_F(ArrayTest, CompareFunctions) {
    Rooted<Value> cmp(e.heap(), Value::object(e.newFunction(byNumber)));
    Rooted<Value> a(e.heap(), list({num(10), Value(), num(9), num(1), num(100), num(25)}));
    setLength(a, 7);
    compareCalls = 0;
    callMethod(a, "sort", {cmp});
    EXPECT_GT(compareCalls, 0);
    useVersion(7);
    EXPECT_EQ(text(a), "1,9,10,25,100,undefined,undefined");  // undefined never reaches the function
    // The descending option turns the function's result round, but undefined and the hole stay at
    // the end.
    callMethod(a, "sort", {cmp, num(2)});
    EXPECT_EQ(text(a), "100,25,10,9,1,undefined,undefined");
    // The array is now in descending order, so its ascending index list runs 4, 3, 2, 1, 0,
    // followed by the undefined element and the hole.
    Rooted<Value> idx(e.heap(), callMethod(a, "sort", {cmp, num(8)}));
    EXPECT_EQ(text(idx), "4,3,2,1,0,5,6");
    // Equality for the unique option comes from the function here: 2 against 2 gives 0, so the
    // call returns 0 and the order stays 2, 1, 2.
    Rooted<Value> dup(e.heap(), list({num(2), num(1), num(2)}));
    EXPECT_EQ(callMethod(dup, "sort", {cmp, num(4)}).asNumber(), 0);
    EXPECT_EQ(text(dup), "2,1,2");

    // NaN results mean equal, and equal elements keep their order.
    Rooted<Value> nan(e.heap(), Value::object(e.newFunction(alwaysNaN)));
    Rooted<Value> b(e.heap(), list({str("c"), str("a"), str("b")}));
    callMethod(b, "sort", {nan});
    EXPECT_EQ(text(b), "c,a,b");
    // Equal elements would come out as "b,a,c" if descending simply reversed the finished list.
    callMethod(b, "sort", {nan, num(2)});
    EXPECT_EQ(text(b), "c,a,b");

    // A comparator that throws leaves the array as it was.
    Rooted<Value> thrower(e.heap(), Value::object(e.newFunction(throwing)));
    EXPECT_THROW(callMethod(b, "sort", {thrower}), ScriptThrow);
    EXPECT_EQ(text(b), "c,a,b");
}

TEST_F(ArrayTest, SortIsStableForEqualKeys) {
    // Pairs "key:original position"; sorting by the key alone must keep positions ascending.
    Rooted<Value> a(e.heap(), list({}));
    for (int i = 0; i < 200; ++i) {
        // Positions start at 1000 so that they have four digits and sort the same as text and as
        // numbers: i = 12 gives "5:1012".
        const std::string item = std::to_string(i % 7) + ":" + std::to_string(1000 + i);
        callMethod(a, "push", {fresh(item)});
    }
    Rooted<Value> byKey(e.heap(), Value::object(e.newFunction(byNumber)));  // N("3:1012") is NaN: all equal
    // The items are no numbers, so each comparison gives NaN and 200 elements must stay where they
    // are; 199 % 7 is 3, hence "3:1199" at the end.
    callMethod(a, "sort", {byKey});
    EXPECT_EQ(text(at(a, 0)), "0:1000");
    EXPECT_EQ(text(at(a, 199)), "3:1199");

    callMethod(a, "sort");  // the default order compares whole strings
    // The strict comparison works because no two items are the same text.
    for (std::uint32_t i = 1; i < 200; ++i) ASSERT_LT(text(at(a, i - 1)), text(at(a, i)));
    // Strings are no objects, so their fields are undefined and all equal: nothing moves.
    callMethod(a, "sortOn", {str("length"), num(2)});
    // Still the order of the default sort: key 0 occurs at positions 1000, 1007 and so on.
    EXPECT_EQ(text(at(a, 0)), "0:1000");
    EXPECT_EQ(text(at(a, 1)), "0:1007");
}

TEST_F(ArrayTest, SortKeepsItsValuesAliveWhileTheComparatorRunsTheCollector) {
    Rooted<Value> a(e.heap(), list({}));
    const int order[] = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0};
    // The strings belong to the heap alone, so once the comparator empties the array only the
    // sort's own roots can keep them.
    for (const int k : order) callMethod(a, "push", {fresh("k" + std::to_string(k))});
    // Has to be set before the sort starts, because the comparator writes through it on its first
    // call.
    sortedArray = a.get().asObject();
    Rooted<Value> cmp(e.heap(), Value::object(e.newFunction(hostileCompare)));
    compareCalls = 0;
    callMethod(a, "sort", {cmp});
    EXPECT_GT(compareCalls, 0);
    // The array was emptied during the comparisons, yet the sort puts back the ten values it had
    // taken at its start.
    EXPECT_EQ(text(a), "k0,k1,k2,k3,k4,k5,k6,k7,k8,k9");
    sortedArray = nullptr;
}

TEST_F(ArrayTest, LargeSortWithAComparator) {
    Rooted<Value> a(e.heap(), list({}));
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same 20000 values in each run and
        // a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        callMethod(a, "push", {num(seed % 100000)});
    }
    Rooted<Value> cmp(e.heap(), Value::object(e.newFunction(byNumber)));
    compareCalls = 0;
    callMethod(a, "sort", {cmp});
    // log2 of 20000 is about 14.3, rounded up to 15, which allows 300000 calls; comparing each
    // pair would take about 200 million.
    EXPECT_LE(compareCalls, 20000 * 15);  // n log2 n: a merge sort, not a quadratic one
    ArrayState& s = *a.get().asObject()->array();
    ASSERT_EQ(s.length(), 20000u);
    for (std::uint32_t i = 1; i < s.length(); ++i) ASSERT_LE(s.get(i - 1).asNumber(), s.get(i).asNumber()) << i;
}

TEST_F(ArrayTest, SortOnFields) {
    // An undefined name or age leaves the field out instead of storing undefined.
    auto record = [&](Value name, Value age) {
        Value o = Value::object(e.newObject());
        Rooted<Value> keep(e.heap(), o);
        if (!name.isUndefined()) e.setMember(o, "name", name);
        if (!age.isUndefined()) e.setMember(o, "age", age);
        return o;
    };
    Rooted<Value> people(e.heap(), list({}));
    callMethod(people, "push", {record(str("bo"), num(30))});
    callMethod(people, "push", {record(str("Al"), num(25))});
    callMethod(people, "push", {num(7)});  // no fields at all
    callMethod(people, "push", {record(str("cy"), num(100))});
    callMethod(people, "push", {record(str("al"), num(30))});
    // Lists the names in array order with a space after each, printing an element that is no
    // object as itself.
    auto names = [&](const Value& a) {
        std::string out;
        for (std::uint32_t i = 0; i < length(a); ++i) {
            const Value item = at(a, i);
            out += (item.isObject() ? text(member(item, "name")) : text(item)) + " ";
        }
        return out;
    };
    useVersion(8);
    // bo and al both have "30" and keep their order. The element 7 has no such field, so it counts
    // as undefined and goes last.
    callMethod(people, "sortOn", {str("age")});
    EXPECT_EQ(names(people), "cy Al bo al 7 ");  // strings: "100" < "25" < "30"
    callMethod(people, "sortOn", {str("age"), num(16)});
    EXPECT_EQ(names(people), "Al bo al cy 7 ");
    // Al and al are equal when case is ignored and keep the order left by the sort before, so
    // these steps depend on one another.
    callMethod(people, "sortOn", {str("name"), num(1)});
    EXPECT_EQ(names(people), "Al al bo cy 7 ");

    Rooted<Value> fields(e.heap(), list({str("age"), str("name")}));
    // One options entry per field: age by number and descending, then name ascending. The two aged
    // 30 are settled by name, al before bo.
    Rooted<Value> options(e.heap(), list({num(16 | 2), num(0)}));
    callMethod(people, "sortOn", {fields, options});
    EXPECT_EQ(names(people), "cy al bo Al 7 ");
    // The index flag in the first entry is enough to get positions back. They refer to the order
    // just checked, where Al is at 3 and cy at 0.
    Rooted<Value> idx(e.heap(), callMethod(people, "sortOn", {fields, list({num(16 | 8), num(0)})}));
    EXPECT_EQ(text(idx), "3,1,2,0,4");

    // Before version 8 a list of fields is one name ("age,name"), which no element has.
    useVersion(7);
    callMethod(people, "sortOn", {fields, num(16)});
    EXPECT_EQ(names(people), "cy al bo Al 7 ");
    useVersion(5);
    EXPECT_TRUE(member(people, "sortOn").isUndefined());
}

TEST_F(ArrayTest, SpliceSliceAndFriends) {
    // Each case starts from 0,1,2,3,4,5. A negative start counts from the end, so -2 means 4; -100
    // stops at 0 and 9 at the length, which appends "z". A count of 99 takes what is there, -3
    // takes nothing, and undefined takes the rest.
    const struct {
        std::vector<Value> args;
        const char* removed;
        const char* left;
    } splices[] = {
        {{num(2)}, "2,3,4,5", "0,1"},
        {{num(1), num(2)}, "1,2", "0,3,4,5"},
        {{num(-2), num(1)}, "4", "0,1,2,3,5"},
        {{num(1), num(0), str("a"), str("b")}, "", "0,a,b,1,2,3,4,5"},
        {{num(1), num(2), str("a"), str("b"), str("c")}, "1,2", "0,a,b,c,3,4,5"},
        {{num(4), num(99)}, "4,5", "0,1,2,3"},
        {{num(4), num(-3)}, "", "0,1,2,3,4,5"},
        {{num(-100), num(1)}, "0", "1,2,3,4,5"},
        {{num(9), num(1), str("z")}, "", "0,1,2,3,4,5,z"},
        {{num(1), Value()}, "1,2,3,4,5", "0"},
    };
    for (const auto& c : splices) {
        Rooted<Value> a(e.heap(), list({num(0), num(1), num(2), num(3), num(4), num(5)}));
        RootedValues args(e.heap());
        args.values = c.args;
        Rooted<Value> removed(e.heap(), e.callMethod(a, e.intern("splice"), args.values));
        EXPECT_EQ(text(removed), c.removed) << c.left;
        EXPECT_EQ(text(a), c.left);
    }
    Rooted<Value> a(e.heap(), list({num(0), num(1), num(2)}));
    // Without a start nothing is removed and the result is undefined, not an empty array.
    EXPECT_TRUE(callMethod(a, "splice").isUndefined());
    EXPECT_EQ(text(a), "0,1,2");

    // An undefined end means the length, a NaN start counts as 0, and an end before the start
    // gives an empty array.
    const struct {
        Value from, to;
        const char* slice;
    } slices[] = {
        {num(1), Value(), "1,2"}, {num(-2), Value(), "1,2"}, {num(0), num(-1), "0,1"}, {num(2), num(1), ""},
        {num(-9), num(9), "0,1,2"}, {Value(), Value(), "0,1,2"}, {num(kNaN), num(2), "0,1"},
    };
    for (const auto& c : slices) EXPECT_EQ(text(callMethod(a, "slice", {c.from, c.to})), c.slice);

    // Returns the new length, and the arguments keep their order at the front.
    EXPECT_EQ(callMethod(a, "unshift", {str("x"), str("y")}).asNumber(), 5);
    EXPECT_EQ(text(a), "x,y,0,1,2");
    EXPECT_EQ(text(callMethod(a, "shift")), "x");
    EXPECT_EQ(text(callMethod(a, "reverse")), "2,1,0,y");
    Rooted<Value> nested(e.heap(), list({num(9), list({num(8)})}));
    // Four elements, the two of nested and "z" make seven, with the inner array [8] at index 5.
    Rooted<Value> joined(e.heap(), callMethod(a, "concat", {nested, str("z")}));
    EXPECT_EQ(length(joined), 7u);  // one level only: the inner array stays one element
    EXPECT_TRUE(at(joined, 5).isObject());
}

// Inheriting from the Array prototype does not make an object an array, and the prototype is none
// itself; the methods must return undefined for both.
TEST_F(ArrayTest, MethodsDoNothingOnOtherObjects) {
    Rooted<Value> proto(e.heap(), Value::object(e.protos().array));
    Rooted<Value> plain(e.heap(), Value::object(e.newObject(e.protos().array)));
    for (const char* method : {"push", "pop", "shift", "unshift", "reverse", "join", "toString", "slice", "splice",
                               "concat", "sort", "sortOn"}) {
        EXPECT_TRUE(callMethod(plain, method, {num(1)}).isUndefined()) << method;
        EXPECT_TRUE(callMethod(proto, method, {num(1)}).isUndefined()) << method;
    }
    // push or unshift working on a plain object would have left index or length members behind.
    EXPECT_EQ(plain.get().asObject()->ownCount(), 0u);
}

}  // namespace
}  // namespace script::test
