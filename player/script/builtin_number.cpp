// Number and Boolean: the conversion functions, their wrapper objects and the prototype methods.
#include <limits>
#include <memory>

#include "player/script/builtins.h"
#include "player/script/conversions.h"
#include "player/script/engine.h"

namespace script {
namespace {

// The primitive a wrapper method works on: the value itself when `this` is a primitive of the type,
// the wrapped one when it is a wrapper of that kind; anything else gives false.
bool primitiveOf(const Value& self, ObjectKind kind, Type type, Value& out) {
    if (self.type() == type) {
        out = self;
        return true;
    }
    // Reached for a wrapper object, or for a value that is neither the wanted primitive nor an
    // object, which fails here.
    Object* o = self.objectOrNull();
    if (!o || o->kind() != kind) return false;
    const auto* state = o->stateAs<PrimitiveState>();
    // The kind alone does not decide: the stored value's type is checked too, because callers go
    // straight on to out.asNumber() or out.asBoolean().
    if (!state || state->value.type() != type) return false;
    out = state->value;
    return true;
}

// Makes `this` of new / super() the wrapper of v.
Value wrapSelf(CallArgs& c, ObjectKind kind, const Value& v) {
    Object* self = c.self.objectOrNull();
    if (!self) return v;
    // The object already in `this` changes kind in place and is returned, so the instance that new
    // or super() started with keeps its identity.
    self->becomeKind(kind, std::make_unique<PrimitiveState>(v));
    return c.self;
}

// ---- Number ----

Value numberCtor(Engine& e, CallArgs& c) {
    // Counting the arguments separates Number(), which is 0, from Number(undefined), which goes
    // through toNumber. The conversion comes before the test of the call kind, so both forms see
    // the same value.
    const Value v = Value::number(c.count() == 0 ? 0.0 : e.toNumber(c.arg(0)));
    if (c.kind == CallKind::Call) return v;
    return wrapSelf(c, ObjectKind::NumberWrapper, v);
}

Value numberToString(Engine& e, CallArgs& c) {
    Value n;
    if (!primitiveOf(c.self, ObjectKind::NumberWrapper, Type::Number, n)) return Value();
    int radix = 10;
    if (!c.arg(0).isUndefined()) {
        const double r = e.toInteger(c.arg(0));
        // The range is tested on the double before the cast, since casting an infinite or huge
        // double to int is undefined. A radix outside 2 to 36 is ignored: toString(40) prints in
        // decimal, like toString().
        if (r >= 2 && r <= 36) radix = static_cast<int>(r);
    }
    return e.str(formatNumberRadix(n.asNumber(), radix));
}

Value numberValueOf(Engine&, CallArgs& c) {
    Value n;
    return primitiveOf(c.self, ObjectKind::NumberWrapper, Type::Number, n) ? n : Value();
}

// ---- Boolean ----

Value booleanCtor(Engine& e, CallArgs& c) {
    // With no argument the && stops early and the result is false without a conversion.
    const Value v = Value::boolean(c.count() != 0 && e.toBoolean(c.arg(0)));
    if (c.kind == CallKind::Call) return v;
    return wrapSelf(c, ObjectKind::BooleanWrapper, v);
}

Value booleanToString(Engine& e, CallArgs& c) {
    Value b;
    if (!primitiveOf(c.self, ObjectKind::BooleanWrapper, Type::Boolean, b)) return Value();
    return Value::string(b.asBoolean() ? e.names().trueText : e.names().falseText);
}

Value booleanValueOf(Engine&, CallArgs& c) {
    Value b;
    return primitiveOf(c.self, ObjectKind::BooleanWrapper, Type::Boolean, b) ? b : Value();
}

}  // namespace

void openNumber(Engine& e) {
    Object* numberProto = e.newObject();
    e.protos().number = numberProto;
    e.defineMethod(numberProto, "toString", numberToString);
    e.defineMethod(numberProto, "valueOf", numberValueOf);
    Object* number = e.defineClass("Number", numberCtor, numberProto);
    using limits = std::numeric_limits<double>;
    e.defineValue(number, "MAX_VALUE", Value::number(limits::max()), attr::Constant);
    // denorm_min is the smallest positive double, about 4.9e-324; limits::min() would be the
    // smallest normal one, about 2.2e-308.
    e.defineValue(number, "MIN_VALUE", Value::number(limits::denorm_min()), attr::Constant);
    e.defineValue(number, "NaN", Value::number(limits::quiet_NaN()), attr::Constant);
    e.defineValue(number, "NEGATIVE_INFINITY", Value::number(-limits::infinity()), attr::Constant);
    e.defineValue(number, "POSITIVE_INFINITY", Value::number(limits::infinity()), attr::Constant);

    Object* booleanProto = e.newObject();
    // Boolean follows the same pattern as Number above, but its constructor gets no constants, so
    // the returned object is not needed.
    e.protos().boolean = booleanProto;
    e.defineMethod(booleanProto, "toString", booleanToString);
    e.defineMethod(booleanProto, "valueOf", booleanValueOf);
    e.defineClass("Boolean", booleanCtor, booleanProto);
}

}  // namespace script
