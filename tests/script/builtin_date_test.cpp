// Date: the date/ lang cases (UTC arithmetic and rollover), construction forms, local time
// through TZ (offsets, daylight saving, the text form), invalid dates and the +-8.64e15 limit,
// the setters' argument rules, and methods borrowed by other kinds.
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "builtin_calls.h"

namespace script::test {
namespace {

// Tests the script Date built-in in two ways: UTC methods are compared with times from Date.UTC,
// which do not depend on the machine, and local methods run under a time zone that the test sets.
// That zone is process-wide state, changed through TZ and put back when the holder goes out of
// scope, so it has to be set before a local date is made or read. Months count from 0 as in
// script, and an invalid date shows up as NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets TZ for the life of the object and puts the old value back.
class TimeZone {
public:
    // The old value is copied into a string first, because setenv may overwrite the text getenv
    // points to. The C library takes over the new zone at tzset.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A variable that was not set before is removed again and not left empty, and tzset then makes
    // the C library read the old state.
    ~TimeZone() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would put the old zone back a second time, perhaps in the middle of another test's
    // zone.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Empty when TZ was not set at all, which differs from being set to an empty text.
    std::optional<std::string> saved_;
};

// POSIX zone rules count west as positive, so CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday in March to the last Sunday in October; giving the rule here avoids
// depending on an installed zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Five hours behind UTC, with daylight saving from the second Sunday in March to the first in
// November. The rule applies to any year, so in 2005 it starts on March 13.
constexpr const char* kUsEastern = "EST5EDT,M3.2.0,M11.1.0";

// utc gives the time value from Date.UTC and date constructs an object from the same kind of field
// list, so one can serve as the expected value for the other.
class DateTest : public BuiltinTest {
protected:
    double utc(std::initializer_list<double> fields) {
        RootedValues args(e.heap());
        for (double f : fields) args.values.push_back(num(f));
        return e.call(member(global("Date"), "UTC"), global("Date"), args.values).asNumber();
    }
    Value date(std::initializer_list<double> fields) {
        RootedValues args(e.heap());
        for (double f : fields) args.values.push_back(num(f));
        return e.construct(global("Date"), args.values);
    }
    double get(const Value& d, const char* getter) { return callMethod(d, getter).asNumber(); }
};

TEST_F(DateTest, UtcArithmeticOfTheLangCases) {
    const double day = 24 * 60 * 60 * 1000;
    const double a = utc({2000, 0, 1});
    // 2000 is a leap year, so December 31 is 365 days after January 1 and the next new year 366.
    EXPECT_EQ((utc({2000, 11, 31}) - a) / day, 365);
    EXPECT_EQ((utc({2001, 0, 1}) - a) / day, 366);
    EXPECT_EQ((utc({1999, 0, 1}) - utc({1998, 0, 1})) / day, 365);
    EXPECT_EQ((utc({2000, 2, 1}) - utc({2000, 1, 1})) / day, 29);
    EXPECT_EQ((utc({1900, 2, 1}) - utc({1900, 1, 1})) / day, 28);  // 1900 was no leap year

    const double t = utc({2004, 1, 29, 13, 45, 30, 250});
    // A fixed number pins down Date.UTC itself; the getters below could otherwise agree with a
    // result that is wrong in the same way.
    EXPECT_EQ(t, 1078062330250.0);
    Rooted<Value> d(e.heap(), date({t}));
    // Month 1 is February, day 0 is Sunday, and getUTCYear counts from 1900, so 2004 gives 104.
    const struct {
        const char* getter;
        double value;
    } fields[] = {{"getUTCFullYear", 2004}, {"getUTCMonth", 1},    {"getUTCDate", 29},
                  {"getUTCHours", 13},      {"getUTCMinutes", 45}, {"getUTCSeconds", 30},
                  {"getUTCMilliseconds", 250}, {"getUTCDay", 0},   {"getUTCYear", 104}};
    for (const auto& f : fields) EXPECT_EQ(get(d, f.getter), f.value) << f.getter;

    Rooted<Value> later(e.heap(), date({a + 90 * 60 * 1000}));
    EXPECT_EQ(get(later, "getTime") - a, 5400000);
    EXPECT_EQ(text(callMethod(later, "getUTCHours")) + ":" + text(callMethod(later, "getUTCMinutes")), "1:30");
}

TEST_F(DateTest, UtcSettersRollOver) {
    // set_rollover
    Rooted<Value> d(e.heap(), date({utc({2001, 0, 31})}));
    // The steps build on each other: January 32 becomes February 1, month 12 then becomes January
    // 2002, hour 25 becomes 01:00 on the 2nd, and minute -1 steps back to 00:59.
    callMethod(d, "setUTCDate", {num(32)});
    EXPECT_EQ(get(d, "getUTCMonth"), 1);
    EXPECT_EQ(get(d, "getUTCDate"), 1);
    callMethod(d, "setUTCMonth", {num(12)});
    EXPECT_EQ(get(d, "getUTCFullYear"), 2002);
    EXPECT_EQ(get(d, "getUTCMonth"), 0);
    callMethod(d, "setUTCHours", {num(25)});
    EXPECT_EQ(get(d, "getUTCDate"), 2);
    EXPECT_EQ(get(d, "getUTCHours"), 1);
    callMethod(d, "setUTCMinutes", {num(-1)});
    EXPECT_EQ(get(d, "getUTCHours"), 0);
    EXPECT_EQ(get(d, "getUTCMinutes"), 59);

    // month_end: Jan 31 moved to February overflows into March.
    Rooted<Value> jan(e.heap(), date({utc({2003, 0, 31})}));
    // The day of the month is kept, so this asks for February 31, 2003; with 28 days in that month
    // it is March 3.
    callMethod(jan, "setUTCMonth", {num(1)});
    EXPECT_EQ(get(jan, "getUTCMonth"), 2);
    EXPECT_EQ(get(jan, "getUTCDate"), 3);
    Rooted<Value> leap(e.heap(), date({utc({2004, 1, 29})}));
    callMethod(leap, "setUTCFullYear", {num(2005)});
    EXPECT_EQ(get(leap, "getUTCMonth"), 2);
    EXPECT_EQ(get(leap, "getUTCDate"), 1);

    // fullyear_setters: the optional month and date arguments.
    Rooted<Value> f(e.heap(), date({utc({2000, 5, 15})}));
    callMethod(f, "setUTCFullYear", {num(2010), num(0), num(2)});
    EXPECT_EQ(get(f, "getUTCFullYear"), 2010);
    EXPECT_EQ(get(f, "getUTCMonth"), 0);
    EXPECT_EQ(get(f, "getUTCDate"), 2);
    // Month 13 of 2010 is February 2011, and the second argument replaces the date in the same
    // step.
    const Value r = callMethod(f, "setUTCMonth", {num(13), num(5)});
    EXPECT_EQ(get(f, "getUTCFullYear"), 2011);
    EXPECT_EQ(get(f, "getUTCMonth"), 1);
    EXPECT_EQ(get(f, "getUTCDate"), 5);
    EXPECT_EQ(r.asNumber(), get(f, "getTime"));  // setters return the new time value

    Rooted<Value> h(e.heap(), date({utc({2000, 0, 1})}));
    callMethod(h, "setUTCHours", {num(1), num(2), num(3), num(4)});
    EXPECT_EQ(get(h, "getTime"), utc({2000, 0, 1, 1, 2, 3, 4}));
    // From 01:02, 61 seconds and 1500 milliseconds add up to 62.5 seconds, which is 01:03:02.500.
    callMethod(h, "setUTCSeconds", {num(61), num(1500)});
    EXPECT_EQ(get(h, "getTime"), utc({2000, 0, 1, 1, 3, 2, 500}));
    // Replaces the 500 with -1, one millisecond before 01:03:02.
    callMethod(h, "setUTCMilliseconds", {num(-1)});
    EXPECT_EQ(get(h, "getTime"), utc({2000, 0, 1, 1, 3, 1, 999}));
}

TEST_F(DateTest, ConstructionForms) {
    // Local time equals UTC here, so results of the constructor, which takes local fields, can be
    // compared with Date.UTC.
    const TimeZone tz("UTC0");
    EXPECT_EQ(get(date({0}), "getTime"), 0);
    // Fractions are cut towards zero, so -1.9 gives -1 and not -2.
    EXPECT_EQ(get(date({1.9}), "getTime"), 1);    // whole milliseconds
    EXPECT_EQ(get(date({-1.9}), "getTime"), -1);
    EXPECT_EQ(get(date({2005, 0}), "getTime"), utc({2005, 0, 1}));  // date defaults to 1
    // Years 0 to 99 mean 1900 onwards, while 100 is taken as the year 100.
    EXPECT_EQ(get(date({5, 0, 1}), "getFullYear"), 1905);
    EXPECT_EQ(get(date({99, 0, 1}), "getFullYear"), 1999);
    EXPECT_EQ(get(date({100, 0, 1}), "getFullYear"), 100);
    EXPECT_EQ(get(date({2005, 12, 1}), "getTime"), utc({2006, 0, 1}));
    // Day 0 is the day before the first, so day 0 of March is February 28.
    EXPECT_EQ(get(date({2005, 2, 0}), "getDate"), 28);
    EXPECT_EQ(get(date({2005, -1, 1}), "getTime"), utc({2004, 11, 1}));
    EXPECT_EQ(utc({2005}), utc({2005, 0, 1}));
    EXPECT_TRUE(std::isnan(utc({})));

    Rooted<Value> d(e.heap(), e.construct(global("Date"), {}));
    ASSERT_TRUE(d.get().isObject());
    EXPECT_EQ(d.get().asObject()->kind(), ObjectKind::Date);
    const double nowMs = static_cast<double>(std::time(nullptr)) * 1000;
    // std::time counts whole seconds, so up to a second of difference is normal; the five seconds
    // leave room for a slow machine.
    EXPECT_NEAR(get(d, "getTime"), nowMs, 5000);

    // Called as a function: the text of a date made now (tried again should the second turn).
    std::string called;
    std::string made;
    // Both texts show seconds, so a second that turns between the two calls makes them differ; up
    // to three attempts make a false failure unlikely.
    for (int attempt = 0; attempt < 3 && (called.empty() || called != made); ++attempt) {
        const Value s = call("Date");
        ASSERT_TRUE(s.isString());
        called = text(s);
        Rooted<Value> now(e.heap(), e.construct(global("Date"), {}));
        made = text(callMethod(now, "toString"));
    }
    EXPECT_EQ(called, made);
    EXPECT_NE(called.find(" GMT+0000 "), std::string::npos) << called;
}

TEST_F(DateTest, TimeValuesStopAtTheLimit) {
    EXPECT_EQ(get(date({8.64e15}), "getTime"), 8.64e15);
    EXPECT_EQ(get(date({-8.64e15}), "getTime"), -8.64e15);
    // Whole numbers of this size are still exact in a double, so adding 1 really goes one
    // millisecond past the limit.
    EXPECT_TRUE(std::isnan(get(date({8.64e15 + 1}), "getTime")));
    // The limit is 100 million days on either side of the start of 1970: September 13, 275760 and
    // April 20, -271821.
    EXPECT_EQ(utc({275760, 8, 13}), 8.64e15);
    EXPECT_TRUE(std::isnan(utc({275760, 8, 13, 0, 0, 0, 1})));
    EXPECT_EQ(utc({-271821, 3, 20}), -8.64e15);
    EXPECT_TRUE(std::isnan(utc({1e20, 0})));
    EXPECT_TRUE(std::isnan(utc({2000, std::numeric_limits<double>::infinity()})));

    Rooted<Value> d(e.heap(), date({8.64e15}));
    // The setter's result goes through the same limit, so a valid date can become invalid by one
    // millisecond.
    callMethod(d, "setUTCMilliseconds", {num(1)});
    EXPECT_TRUE(std::isnan(get(d, "getTime")));
}

TEST_F(DateTest, InvalidDates) {
    Rooted<Value> d(e.heap(), date({kNaN}));
    EXPECT_EQ(text(callMethod(d, "toString")), "Invalid Date");
    EXPECT_EQ(text(d), "Invalid Date");
    for (const char* getter : {"getFullYear", "getMonth", "getDate", "getDay", "getHours", "getUTCMinutes",
                               "getTime", "getTimezoneOffset", "getYear"}) {
        EXPECT_TRUE(std::isnan(get(d, getter))) << getter;
    }
    // These setters need the other fields of the old time, which NaN does not have, so the date
    // stays invalid whatever the argument.
    for (const char* setter : {"setMonth", "setDate", "setHours", "setUTCMonth", "setMilliseconds", "setUTCFullYear"}) {
        EXPECT_TRUE(std::isnan(callMethod(d, setter, {num(1)}).asNumber())) << setter;
        EXPECT_TRUE(std::isnan(get(d, "getTime"))) << setter;
    }
    // A NaN argument makes a valid date invalid.
    Rooted<Value> valid(e.heap(), date({0}));
    callMethod(valid, "setMinutes", {num(kNaN)});
    EXPECT_TRUE(std::isnan(get(valid, "getTime")));
    // setTime replaces the whole value and uses nothing of the old one, so it can make an invalid
    // date valid again.
    callMethod(valid, "setTime", {num(5)});
    EXPECT_EQ(get(valid, "getTime"), 5);
    callMethod(valid, "setTime", {str("x")});
    EXPECT_TRUE(std::isnan(get(valid, "getTime")));
}

TEST_F(DateTest, SetFullYearRevivesAnInvalidDateFromLocalEpoch) {
    const TimeZone tz(kCentralEurope);
    Rooted<Value> d(e.heap(), date({kNaN}));
    // An invalid date is taken as midnight on January 1, 1970 local time, so month, day and hour
    // have values to keep when the year is set.
    callMethod(d, "setFullYear", {num(2005)});
    // 2005-01-01 00:00 local, one hour before midnight UTC.
    EXPECT_EQ(get(d, "getTime"), utc({2004, 11, 31, 23}));
    Rooted<Value> y(e.heap(), date({kNaN}));
    callMethod(y, "setYear", {num(5)});
    EXPECT_EQ(get(y, "getFullYear"), 1905);
    EXPECT_EQ(get(y, "getMonth"), 0);
    EXPECT_EQ(get(y, "getHours"), 0);
    // Only years 0 to 99 get 1900 added: 5 became 1905, while 2010 is used as it stands.
    callMethod(y, "setYear", {num(2010)});
    EXPECT_EQ(get(y, "getFullYear"), 2010);
    callMethod(y, "setYear", {num(kNaN)});
    EXPECT_TRUE(std::isnan(get(y, "getTime")));
}

TEST_F(DateTest, LocalTimeFollowsTheZoneAndDaylightSaving) {
    {
        // Each block holds its own zone, and the first is put back before the second is set.
        const TimeZone tz(kCentralEurope);
        Rooted<Value> jan(e.heap(), date({2005, 0, 1}));
        EXPECT_EQ(text(jan), "Sat Jan 1 00:00:00 GMT+0100 2005");
        EXPECT_EQ(get(jan, "getTime"), utc({2004, 11, 31, 23}));
        // The offset is UTC minus local time in minutes, so it is negative east of Greenwich.
        EXPECT_EQ(get(jan, "getTimezoneOffset"), -60);
        EXPECT_EQ(get(jan, "getUTCFullYear"), 2004);
        EXPECT_EQ(get(jan, "getDay"), 6);
        // Midnight on Saturday in this zone is still 23:00 on Friday in UTC.
        EXPECT_EQ(get(jan, "getUTCDay"), 5);
        Rooted<Value> jul(e.heap(), date({2005, 6, 14, 9, 5, 7}));
        EXPECT_EQ(text(jul), "Thu Jul 14 09:05:07 GMT+0200 2005");
        EXPECT_EQ(get(jul, "getTimezoneOffset"), -120);
        EXPECT_EQ(get(jul, "getUTCHours"), 7);
        // Moving a summer date into winter keeps the local hour.
        callMethod(jul, "setMonth", {num(11)});
        EXPECT_EQ(get(jul, "getHours"), 9);
        // The same 9 o'clock is 7 UTC in summer and 8 UTC in winter, so the offset has to be
        // looked up again for the new date.
        EXPECT_EQ(get(jul, "getUTCHours"), 8);
    }
    {
        const TimeZone tz(kUsEastern);
        // 03:00 UTC is 22:00 the evening before, which moves the day, the month and the year.
        Rooted<Value> d(e.heap(), date({utc({2005, 0, 1, 3})}));
        EXPECT_EQ(get(d, "getFullYear"), 2004);
        EXPECT_EQ(get(d, "getMonth"), 11);
        EXPECT_EQ(get(d, "getDate"), 31);
        EXPECT_EQ(get(d, "getHours"), 22);
        EXPECT_EQ(get(d, "getDay"), 5);
        EXPECT_EQ(get(d, "getTimezoneOffset"), 300);
        EXPECT_EQ(text(d), "Fri Dec 31 22:00:00 GMT-0500 2004");
        callMethod(d, "setHours", {num(23), num(30)});
        EXPECT_EQ(get(d, "getTime"), utc({2005, 0, 1, 4, 30}));
        // The local date is still December 31, so this gives December 1 at 23:30 local, or 04:30
        // UTC on the 2nd.
        callMethod(d, "setDate", {num(1)});
        EXPECT_EQ(get(d, "getTime"), utc({2004, 11, 2, 4, 30}));
        Rooted<Value> summer(e.heap(), date({2005, 6, 1}));
        EXPECT_EQ(get(summer, "getTimezoneOffset"), 240);
        // 02:30 on the spring-forward day does not exist locally; it lands on one side of the gap.
        Rooted<Value> gap(e.heap(), date({2005, 2, 13, 2, 30}));
        const double t = get(gap, "getTime");
        // Either 01:30 standard time or 03:30 daylight time is accepted, since C libraries settle
        // such a time differently.
        EXPECT_TRUE(t == utc({2005, 2, 13, 6, 30}) || t == utc({2005, 2, 13, 7, 30})) << t;
    }
}

TEST_F(DateTest, MissingSetterArgumentsConvertByVersion) {
    useVersion(6);
    Rooted<Value> d(e.heap(), date({utc({2005, 2, 15})}));
    callMethod(d, "setUTCDate");  // undefined is 0 in version 6: the last day of February
    EXPECT_EQ(get(d, "getTime"), utc({2005, 1, 28}));
    useVersion(7);
    // From version 7 a missing argument converts to NaN, which makes the date invalid.
    callMethod(d, "setUTCDate");
    EXPECT_TRUE(std::isnan(get(d, "getTime")));
}

TEST_F(DateTest, NegativeTimesBeforeTheEpoch) {
    // One millisecond before 1970 is 23:59:59.999 on Wednesday, December 31, 1969. The day must be
    // rounded down: cutting -1 / 86400000 towards zero would give January 1.
    Rooted<Value> d(e.heap(), date({-1}));
    EXPECT_EQ(get(d, "getUTCFullYear"), 1969);
    EXPECT_EQ(get(d, "getUTCMonth"), 11);
    EXPECT_EQ(get(d, "getUTCDate"), 31);
    EXPECT_EQ(get(d, "getUTCHours"), 23);
    EXPECT_EQ(get(d, "getUTCMilliseconds"), 999);
    EXPECT_EQ(get(d, "getUTCDay"), 3);
    EXPECT_EQ(utc({1600, 1, 29}) - utc({1600, 1, 28}), 86400000);  // 1600 was a leap year
}

TEST_F(DateTest, MethodsOnOtherKindsDoNothing) {
    Rooted<Value> plain(e.heap(), Value::object(e.newObject()));
    const Value proto = member(global("Date"), "prototype");
    for (const char* m : {"getTime", "getFullYear", "getUTCDay", "setTime", "setFullYear", "setYear", "toString",
                          "getTimezoneOffset"}) {
        // The method is taken from the prototype and called with a plain object as self, as a
        // script can do by borrowing it.
        const Value r = e.call(member(proto, m), plain, std::span<const Value>());
        EXPECT_TRUE(r.isUndefined()) << m;
    }
    // setTime and the year setters must not turn the object into a date.
    EXPECT_EQ(plain.get().asObject()->kind(), ObjectKind::Plain);
}

TEST_F(DateTest, SuperCallGivesTheSubclassInstanceADate) {
    // An ordinary object that only inherits from the Date prototype, like the instance a subclass
    // constructor has when it calls super.
    Rooted<Object*> instance(e.heap(), e.newObject(e.protos().date));
    const Value t = num(1000);
    CallArgs args{Value::object(instance), std::span<const Value>(&t, 1), CallKind::Super, nullptr};
    // Calls the native constructor directly with CallKind::Super. It has to turn the given object
    // itself into a date, because the subclass goes on using that same instance.
    global("Date").asObject()->function()->native(e, args);
    EXPECT_EQ(instance->kind(), ObjectKind::Date);
    EXPECT_EQ(get(Value::object(instance), "getTime"), 1000);
}

}  // namespace
}  // namespace script::test
