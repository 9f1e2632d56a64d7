// A small textual assembler for action blocks, so tests can write scripts the outside compiler never
// emits (Try, With, DefineFunction2 register forms, version 4 string actions, malformed records).
//
// One record per line; `;` starts a comment. Mnemonics are the action names in lower case:
//
//   push "text" 1 -3 1.5 d:2 f:1.5 null undefined true false r:2 c:3     values, commas optional
//   storeregister 1        constantpool "a" "b"       gotoframe 4       geturl "url" "_level1"
//   jump loop              if done                    jump +5           jump loop+2
//   loop:                  (a label: the position of the next record)
//   definefunction f a b { ... }            definefunction "" { ... }     (anonymous)
//   definefunction2 f 3 preloadthis|suppressthis n:r2 m { ... }           (registers, flags, params)
//   with { ... }
//   try x { ... } catch { ... } finally { ... }    try r:1 { ... } catch { ... }    try { ... } finally { ... }
//   end                    (a 0 byte)
//   bytes 96 02 00 07      (raw bytes, for malformed input)
//
// Integers are Push type 7, numbers with a fraction or exponent type 6 (d: forces it), f: type 1;
// c:N is constant8 up to 255 and constant16 above. Branch targets are labels (with an optional +N/-N
// byte adjustment) or literal SI16 offsets. A closing brace may share its line with what follows it.
// Nested bodies' sizes, Try flags and every record length are computed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script_test {

struct Assembly {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when the source assembled
    int line = 0;       // line of the error, counted from 1
    bool ok() const { return error.empty(); }
};

Assembly assemble(std::string_view source);

}  // namespace script_test
