// Date: time values (ms since 1970 UTC, NaN when invalid), their UTC fields by calendar
// arithmetic, local fields through the C library's time zone (TZ is honoured), the getters and
// setters of both, Date.UTC and the text form.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "player/script/builtins.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerDay = 86400000.0;
constexpr double kMaxTime = 8.64e15;

// ---- calendar arithmetic (proleptic Gregorian, days counted from 1970-01-01) ----

std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;  // 1 ... 12
    int day;    // 1 ... 31
};

Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day number of year/month/date, months and dates rolling over (month 12 is January of the next
// year, date 0 the last day of the month before).
double makeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kNaN;
    const double y = std::trunc(year);
    const double m = std::trunc(month);
    const double carry = std::floor(m / 12);
    const double fullYear = y + carry;
    // Far outside the representable dates already; keeps the integer arithmetic in range.
    if (std::fabs(fullYear) > 400000) return kNaN;
    const auto monthIndex = static_cast<std::int64_t>(m - carry * 12);
    const double first = static_cast<double>(daysFromCivil(static_cast<std::int64_t>(fullYear), monthIndex + 1, 1));
    return first + std::trunc(date) - 1;
}

double makeTime(double h, double m, double s, double ms) {
    if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return kNaN;
    return std::trunc(h) * 3600000.0 + std::trunc(m) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
}

double makeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return kNaN;
    return day * kMsPerDay + time;
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return kNaN;
    return std::trunc(t) + 0.0;  // no -0
}

// The seven settable fields of a (finite) time value read as UTC, plus the weekday.
struct Fields {
    double value[7];  // year, month 0-11, date 1-31, hours, minutes, seconds, ms
    double weekday;   // 0 Sunday ... 6 Saturday
};

enum Field { Year, Month, Date, Hours, Minutes, Seconds, Millis };

Fields split(double t) {
    const double day = std::floor(t / kMsPerDay);
    double within = t - day * kMsPerDay;
    const Civil c = civilFromDays(static_cast<std::int64_t>(day));
    Fields f{};
    f.value[Year] = static_cast<double>(c.year);
    f.value[Month] = c.month - 1;
    f.value[Date] = c.day;
    f.value[Hours] = std::floor(within / 3600000.0);
    within -= f.value[Hours] * 3600000.0;
    f.value[Minutes] = std::floor(within / 60000.0);
    within -= f.value[Minutes] * 60000.0;
    f.value[Seconds] = std::floor(within / 1000.0);
    f.value[Millis] = within - f.value[Seconds] * 1000.0;
    const double wd = std::fmod(day + 4, 7);  // 1970-01-01 was a Thursday
    f.weekday = wd < 0 ? wd + 7 : wd;
    return f;
}

double join(const double (&v)[7]) {
    return makeDate(makeDay(v[Year], v[Month], v[Date]), makeTime(v[Hours], v[Minutes], v[Seconds], v[Millis]));
}

// ---- local time ----

// Offset of local time from UTC at the instant t (ms), with the daylight-saving rule then in force.
double localOffset(double t) {
    if (!(std::fabs(t) <= kMaxTime + 2 * kMsPerDay)) return 0;
    ::tzset();  // picks up a changed TZ
    const auto seconds = static_cast<std::time_t>(std::floor(t / 1000.0));
    std::tm tm{};
    if (!::localtime_r(&seconds, &tm)) return 0;
    return static_cast<double>(tm.tm_gmtoff) * 1000.0;
}

double toLocal(double t) { return t + localOffset(t); }

// The instant whose local reading is `local`. Twice, because the offset belongs to the instant and
// the first guess may lie on the other side of a daylight-saving change.
double fromLocal(double local) {
    if (!std::isfinite(local)) return kNaN;
    const double guess = local - localOffset(local);
    return local - localOffset(guess);
}

double now() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::u16string dateText(double t) {
    if (std::isnan(t)) return u"Invalid Date";
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double offset = localOffset(t);
    const Fields f = split(t + offset);
    const long offsetMinutes = std::lround(offset / 60000.0);
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT%c%02ld%02ld %lld",
                                days[static_cast<int>(f.weekday)], months[static_cast<int>(f.value[Month])],
                                static_cast<int>(f.value[Date]), static_cast<int>(f.value[Hours]),
                                static_cast<int>(f.value[Minutes]), static_cast<int>(f.value[Seconds]),
                                offsetMinutes < 0 ? '-' : '+', absMinutes / 60, absMinutes % 60,
                                static_cast<long long>(f.value[Year]));
    return fromAscii(std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// The time value of year, month [, date, hours, minutes, seconds, ms] arguments, as fields (local
// or UTC is the caller's business); years 0 ... 99 are 1900 ... 1999.
double fieldsFromArguments(Engine& e, CallArgs& c) {
    double v[7] = {kNaN, 0, 1, 0, 0, 0, 0};
    const std::size_t n = c.count() < 7 ? c.count() : 7;
    for (std::size_t i = 0; i < n; ++i) v[i] = e.toNumber(c.arg(i));
    if (!std::isnan(v[Year])) {
        const double y = std::trunc(v[Year]);
        if (y >= 0 && y <= 99) v[Year] = 1900 + y;
    }
    return join(v);
}

DateState* dateOf(const Value& self) {
    Object* o = self.objectOrNull();
    if (!o || o->kind() != ObjectKind::Date) return nullptr;
    return o->stateAs<DateState>();
}

// ---- constructor and Date.UTC ----

Value dateCtor(Engine& e, CallArgs& c) {
    if (c.kind == CallKind::Call) return e.str(dateText(now()));
    double t = kNaN;
    if (c.count() == 0) {
        t = now();
    } else if (c.count() == 1) {
        t = timeClip(e.toNumber(c.arg(0)));
    } else {
        t = timeClip(fromLocal(fieldsFromArguments(e, c)));
    }
    Object* self = c.self.objectOrNull();
    if (!self) return Value();
    auto state = std::make_unique<DateState>();
    state->time = t;
    self->becomeKind(ObjectKind::Date, std::move(state));
    return c.self;
}

Value dateUTC(Engine& e, CallArgs& c) { return Value::number(timeClip(fieldsFromArguments(e, c))); }

// ---- getters ----

enum class Get { Year, Month, Date, Day, Hours, Minutes, Seconds, Millis, ShortYear };

template <Get G, bool Utc>
Value getField(Engine&, CallArgs& c) {
    const DateState* d = dateOf(c.self);
    if (!d) return Value();
    if (std::isnan(d->time)) return Value::number(kNaN);
    const Fields f = split(Utc ? d->time : toLocal(d->time));
    switch (G) {
    case Get::Year: return Value::number(f.value[Year]);
    case Get::Month: return Value::number(f.value[Month]);
    case Get::Date: return Value::number(f.value[Date]);
    case Get::Day: return Value::number(f.weekday);
    case Get::Hours: return Value::number(f.value[Hours]);
    case Get::Minutes: return Value::number(f.value[Minutes]);
    case Get::Seconds: return Value::number(f.value[Seconds]);
    case Get::Millis: return Value::number(f.value[Millis]);
    case Get::ShortYear: return Value::number(f.value[Year] - 1900);
    }
    return Value();
}

Value dateGetTime(Engine&, CallArgs& c) {
    const DateState* d = dateOf(c.self);
    return d ? Value::number(d->time) : Value();
}

Value dateGetTimezoneOffset(Engine&, CallArgs& c) {
    const DateState* d = dateOf(c.self);
    if (!d) return Value();
    if (std::isnan(d->time)) return Value::number(kNaN);
    return Value::number(-localOffset(d->time) / 60000.0 + 0.0);  // never -0
}

Value dateToString(Engine& e, CallArgs& c) {
    const DateState* d = dateOf(c.self);
    return d ? e.str(dateText(d->time)) : Value();
}

// ---- setters ----

// Stores the new time value of `self` and returns it.
Value store(const Value& self, double t) {
    if (DateState* d = dateOf(self)) {
        d->time = t;
        return Value::number(t);
    }
    return Value();
}

// Sets up to MaxArgs fields starting with First from the arguments (at least one: a missing one
// converts as undefined does), keeping the others. Only setFullYear revives an invalid date.
template <int First, int MaxArgs, bool Utc>
Value setFields(Engine& e, CallArgs& c) {
    if (!dateOf(c.self)) return Value();
    double args[MaxArgs];
    std::size_t n = c.count() < MaxArgs ? c.count() : MaxArgs;
    if (n == 0) n = 1;
    for (std::size_t i = 0; i < n; ++i) args[i] = e.toNumber(c.arg(i));
    // The conversions may have run script; look the state up again.
    const DateState* d = dateOf(c.self);
    if (!d) return Value();
    double base = 0;
    if (std::isnan(d->time)) {
        if (First != Year || Utc) return store(c.self, kNaN);
    } else {
        base = Utc ? d->time : toLocal(d->time);
    }
    Fields f = split(base);
    for (std::size_t i = 0; i < n; ++i) f.value[First + static_cast<int>(i)] = args[i];
    const double joined = join(f.value);
    return store(c.self, timeClip(Utc ? joined : fromLocal(joined)));
}

Value dateSetYear(Engine& e, CallArgs& c) {
    if (!dateOf(c.self)) return Value();
    double y = e.toNumber(c.arg(0));
    const DateState* d = dateOf(c.self);
    if (!d) return Value();
    if (std::isnan(y)) return store(c.self, kNaN);
    y = std::trunc(y);
    if (y >= 0 && y <= 99) y += 1900;
    Fields f = split(std::isnan(d->time) ? 0 : toLocal(d->time));
    f.value[Year] = y;
    return store(c.self, timeClip(fromLocal(join(f.value))));
}

Value dateSetTime(Engine& e, CallArgs& c) {
    if (!dateOf(c.self)) return Value();
    const double t = timeClip(e.toNumber(c.arg(0)));
    return store(c.self, t);
}

struct Member {
    const char* name;
    NativeFn fn;
};

}  // namespace

void openDate(Engine& e) {
    Object* proto = e.newObject();
    e.protos().date = proto;
    const Member members[] = {
        {"getFullYear", getField<Get::Year, false>},
        {"getYear", getField<Get::ShortYear, false>},
        {"getMonth", getField<Get::Month, false>},
        {"getDate", getField<Get::Date, false>},
        {"getDay", getField<Get::Day, false>},
        {"getHours", getField<Get::Hours, false>},
        {"getMinutes", getField<Get::Minutes, false>},
        {"getSeconds", getField<Get::Seconds, false>},
        {"getMilliseconds", getField<Get::Millis, false>},
        {"getUTCFullYear", getField<Get::Year, true>},
        {"getUTCYear", getField<Get::ShortYear, true>},
        {"getUTCMonth", getField<Get::Month, true>},
        {"getUTCDate", getField<Get::Date, true>},
        {"getUTCDay", getField<Get::Day, true>},
        {"getUTCHours", getField<Get::Hours, true>},
        {"getUTCMinutes", getField<Get::Minutes, true>},
        {"getUTCSeconds", getField<Get::Seconds, true>},
        {"getUTCMilliseconds", getField<Get::Millis, true>},
        {"getTime", dateGetTime},
        {"valueOf", dateGetTime},
        {"getTimezoneOffset", dateGetTimezoneOffset},
        {"setFullYear", setFields<Year, 3, false>},
        {"setMonth", setFields<Month, 2, false>},
        {"setDate", setFields<Date, 1, false>},
        {"setHours", setFields<Hours, 4, false>},
        {"setMinutes", setFields<Minutes, 3, false>},
        {"setSeconds", setFields<Seconds, 2, false>},
        {"setMilliseconds", setFields<Millis, 1, false>},
        {"setUTCFullYear", setFields<Year, 3, true>},
        {"setUTCMonth", setFields<Month, 2, true>},
        {"setUTCDate", setFields<Date, 1, true>},
        {"setUTCHours", setFields<Hours, 4, true>},
        {"setUTCMinutes", setFields<Minutes, 3, true>},
        {"setUTCSeconds", setFields<Seconds, 2, true>},
        {"setUTCMilliseconds", setFields<Millis, 1, true>},
        {"setYear", dateSetYear},
        {"setTime", dateSetTime},
        {"toString", dateToString},
    };
    for (const auto& m : members) e.defineMethod(proto, m.name, m.fn);
    Object* date = e.defineClass("Date", dateCtor, proto);
    e.defineMethod(date, "UTC", dateUTC);
}

}  // namespace script
