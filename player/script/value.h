// A script value: undefined, null, a boolean, a double, or a reference to a string or an object
// held by the script heap. Sixteen bytes, copied freely; a reference keeps nothing alive by
// itself (the collector only sees values stored in traced places, see heap.h).
#pragma once

#include <cstdint>

namespace script {

class String;
class Object;

enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
public:
    constexpr Value() = default;

    static constexpr Value undefined() { return Value(); }
    static constexpr Value null() {
        Value v;
        v.type_ = Type::Null;
        return v;
    }
    static constexpr Value boolean(bool b) {
        Value v;
        v.type_ = Type::Boolean;
        v.u_.b = b;
        return v;
    }
    static constexpr Value number(double d) {
        Value v;
        v.type_ = Type::Number;
        v.u_.n = d;
        return v;
    }
    static Value string(String* s) {
        Value v;
        v.type_ = Type::String;
        v.u_.s = s;
        return v;
    }
    // A null object pointer gives null.
    static Value object(Object* o) {
        if (!o) return null();
        Value v;
        v.type_ = Type::Object;
        v.u_.o = o;
        return v;
    }

    Type type() const { return type_; }
    bool isUndefined() const { return type_ == Type::Undefined; }
    bool isNull() const { return type_ == Type::Null; }
    bool isNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type_ == Type::Object; }

    bool asBoolean() const { return u_.b; }
    double asNumber() const { return u_.n; }
    String* asString() const { return u_.s; }
    Object* asObject() const { return u_.o; }
    // The object, or null when this is no object.
    Object* objectOrNull() const { return type_ == Type::Object ? u_.o : nullptr; }

    // An array's missing element: undefined to everything but the array itself, which skips it
    // when enumerating.
    static constexpr Value hole() {
        Value v;
        v.hole_ = true;
        return v;
    }
    bool isHole() const { return hole_; }

private:
    Type type_ = Type::Undefined;
    bool hole_ = false;
    union {
        bool b;
        double n;
        String* s;
        Object* o;
    } u_{.n = 0};
};

}  // namespace script
