// The test assembler against hand-checked action bytes: whole programs (their byte strings are the
// oracle), push value encodings, computed sizes and offsets, and the errors it reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/script/action_assembler.h"

namespace script_test {
namespace {

// Blanks, bars and newlines are skipped even between the two digits of a byte, so the bars in the
// expected strings only mark records for the reader. A single digit left at the end adds no byte.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '|' || c == '\n') continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

// The name appears only in failure messages, to tell which row of a table went wrong.
struct ProgramCase {
    const char* name;
    const char* source;
    const char* bytes;
};

// The if / else case shows forward offsets. The "if" record ends at 8 + 1 + 5 = 14, and "else"
// lies at 14 + 8 + 1 + 5 = 28, which gives 14, or 0E 00. The jump ends at 28 and "done" lies at 28
// + 7 + 1 = 36, which gives 08 00.
TEST(ActionAssembler, ProgramsGiveTheirKnownBytes) {
    // In the for..in case the loop from its label to the end of the jump takes 4 + 4 + 1 + 5 + 8 +
    // 1 + 6 + 1 + 1 + 5 = 36 bytes, so the jump back is -36, or DC FF. The "if" ends 14 bytes into
    // the loop and skips the other 22, or 16 00.
    const std::vector<ProgramCase> cases = {
        {"string plus number", R"(
            push "1" 2
            add2
            trace
            end)",
         "96 08 00 00 31 00 07 02 00 00 00 | 47 | 26 | 00"},
        {"if / else branch offsets", R"(
            push "abc"
            not
            if else
            push "yes"
            trace
            jump done
            else:
            push "no"
            trace
            done: end)",
         "96 05 00 00 61 62 63 00 | 12 | 9D 02 00 0E 00 | 96 05 00 00 79 65 73 00 | 26 | 99 02 00 08 00 |"
         "96 04 00 00 6E 6F 00 | 26 | 00"},
        {"for..in with a backward jump", R"(
            push "o", 0
            initobject
            setvariable
            push "o"
            getvariable
            push "a", 1
            setmember
            push "o"
            getvariable
            push "b", 2
            setmember
            push "o"
            getvariable
            enumerate2
            loop:
            storeregister 0
            push null
            equals2
            if done
            push "k", r:0
            setvariable
            push "k"
            getvariable
            trace
            jump loop
            done:
            end)",
         "96 08 00 00 6F 00 07 00 00 00 00 | 43 | 1D | 96 03 00 00 6F 00 | 1C | 96 08 00 00 61 00 07 01 00 00 00 |"
         "4F | 96 03 00 00 6F 00 | 1C | 96 08 00 00 62 00 07 02 00 00 00 | 4F | 96 03 00 00 6F 00 | 1C | 55 |"
         "87 01 00 00 | 96 01 00 02 | 49 | 9D 02 00 16 00 | 96 05 00 00 6B 00 04 00 | 1D | 96 03 00 00 6B 00 |"
         "1C | 26 | 99 02 00 DC FF | 00"},
        {"DefineFunction2 with a register parameter", R"(
            definefunction2 inc 3 preloadthis|suppressthis|suppressarguments|suppresssuper n:r2 {
              push r:2, r:1, "k"
              getmember
              add2
              return
            }
            push "k", 10
            setvariable
            push 1, 1, "inc"
            callfunction
            trace
            push "x", 1, "inc"
            callfunction
            trace)",
         "8E 0E 00 69 6E 63 00 01 00 03 2B 00 02 6E 00 0D 00 | 96 07 00 04 02 04 01 00 6B 00 | 4E | 47 | 3E |"
         "96 08 00 00 6B 00 07 0A 00 00 00 | 1D | 96 0F 00 07 01 00 00 00 07 01 00 00 00 00 69 6E 63 00 | 3D | 26 |"
         "96 0D 00 00 78 00 07 01 00 00 00 00 69 6E 63 00 | 3D | 26"},
        {"try, catch into a variable, finally", R"(
            try x {
              push "a"
              trace
              push "e"
              throw
            } catch {
              push "x"
              getvariable
              trace
            } finally {
              push "f"
              trace
            }
            push "end"
            trace)",
         "8F 09 00 03 0E 00 08 00 07 00 78 00 | 96 03 00 00 61 00 | 26 | 96 03 00 00 65 00 | 2A |"
         "96 03 00 00 78 00 | 1C | 26 | 96 03 00 00 66 00 | 26 | 96 05 00 00 65 6E 64 00 | 26"},
        {"return through finally", R"(
            definefunction2 g 1 0x2A {
              try {
                push "r"
                return
              }
              finally {
                push "f"
                trace
              }
            }
            push 0, "g"
            callfunction
            trace)",
         "8E 09 00 67 00 00 00 01 2A 00 19 00 | 8F 08 00 02 07 00 00 00 07 00 00 | 96 03 00 00 72 00 | 3E |"
         "96 03 00 00 66 00 | 26 | 96 08 00 07 00 00 00 00 00 67 00 | 3D | 26"},
        {"extends and super", R"(
            definefunction A {}
            push "A"
            getvariable
            push "prototype"
            getmember
            push "hi"
            definefunction "" {
              push "A"
              return
            }
            setmember
            definefunction2 B 0 0 {
              push 0, "super"
              getvariable
              push undefined
              callmethod
              pop
            }
            push "B"
            getvariable
            push "A"
            getvariable
            extends
            push "B"
            getvariable
            push "prototype"
            getmember
            push "hi"
            definefunction2 "" 0 0 {
              push 0, "super"
              getvariable
              push "hi"
              callmethod
              push "B"
              add2
              return
            }
            setmember
            push 0, 0, "B"
            newobject
            push "hi"
            callmethod
            trace)",
         "9B 06 00 41 00 00 00 00 00 | 96 03 00 00 41 00 | 1C | 96 0B 00 00 70 72 6F 74 6F 74 79 70 65 00 | 4E |"
         "96 04 00 00 68 69 00 | 9B 05 00 00 00 00 07 00 | 96 03 00 00 41 00 | 3E | 4F |"
         "8E 09 00 42 00 00 00 00 00 00 16 00 | 96 0C 00 07 00 00 00 00 00 73 75 70 65 72 00 | 1C | 96 01 00 03 |"
         "52 | 17 | 96 03 00 00 42 00 | 1C | 96 03 00 00 41 00 | 1C | 69 | 96 03 00 00 42 00 | 1C |"
         "96 0B 00 00 70 72 6F 74 6F 74 79 70 65 00 | 4E | 96 04 00 00 68 69 00 | 8E 08 00 00 00 00 00 00 00 20 00 |"
         "96 0C 00 07 00 00 00 00 00 73 75 70 65 72 00 | 1C | 96 04 00 00 68 69 00 | 52 | 96 03 00 00 42 00 | 47 |"
         "3E | 4F | 96 0D 00 07 00 00 00 00 07 00 00 00 00 00 42 00 | 40 | 96 04 00 00 68 69 00 | 52 | 26"},
    };
    for (const auto& c : cases) {
        const Assembly a = assemble(c.source);
        // Stops the whole test, as there are no bytes to compare when a program does not assemble.
        // A mismatch of bytes below is only recorded, and the loop goes on.
        ASSERT_TRUE(a.ok()) << c.name << ": line " << a.line << ": " << a.error;
        EXPECT_EQ(a.bytes, hex(c.bytes)) << c.name;
    }
}

// Short sources for one feature each. Limits are tested from both sides where the encoding
// changes, as with c:255 and c:256.
TEST(ActionAssembler, RecordsAndPushValues) {
    // In the "with" case the body is a push of 8 bytes and a trace of 1, so its size is 9, while
    // the record's own length stays 2 and the "end" after the brace is not counted. In "jump
    // here+1" the label lies at 5, directly after the jump, so the offset is the added 1 alone.
    const std::vector<ProgramCase> cases = {
        {"doubles: high word first", "push 0.1 d:1 1e21", "96 1B 00 06 99 99 B9 3F 9A 99 99 99 06 00 00 F0 3F 00 00 00 00 06 E4 1A 4B 44 50 EF E2 D6"},
        {"float, negative integer", "push f:1.5 -3", "96 0A 00 01 00 00 C0 3F 07 FD FF FF FF"},
        {"booleans, undefined, null", "push true false undefined null", "96 06 00 05 01 05 00 03 02"},
        {"constant 8 and 16 bit", "push c:3 c:255 c:256", "96 07 00 08 03 08 FF 09 00 01"},
        {"string escapes", R"(push "a\"\\\xff")", "96 06 00 00 61 22 5C FF 00"},
        {"constant pool", R"(constantpool "a" "bc")", "88 07 00 02 00 61 00 62 63 00"},
        {"gotoframe2 with scene bias", "gotoframe2 play 16\ngotoframe2 stop", "9F 03 00 03 10 00 | 9F 01 00 00"},
        {"call has a zero length", "call", "9E 00 00"},
        {"with body size", "with {\n push 1\n trace\n}\nend", "94 02 00 09 00 | 96 05 00 07 01 00 00 00 | 26 | 00"},
        {"catch into a register, no finally", "try r:3 {\n throw\n} catch {\n pop\n}",
         "8F 08 00 05 01 00 01 00 00 00 03 | 2A | 17"},
        {"jump to a label plus bytes, and literal", "jump here+1\nhere: bytes 96 00\njump -5", "99 02 00 01 00 | 96 00 | 99 02 00 FB FF"},
        {"v1 function parameters", "definefunction f a b {\n}", "9B 0A 00 66 00 02 00 61 00 62 00 00 00"},
        {"comments and blank lines", "; nothing\n\n  pop ; a pop\n", "17"},
    };
    for (const auto& c : cases) {
        const Assembly a = assemble(c.source);
        ASSERT_TRUE(a.ok()) << c.name << ": line " << a.line << ": " << a.error;
        EXPECT_EQ(a.bytes, hex(c.bytes)) << c.name;
    }
}

// Checks three things for each source: no bytes come back, the line is right, and the message
// contains a given fragment, so that its full wording may change.
TEST(ActionAssembler, ErrorsNameTheLine) {
    struct ErrorCase {
        const char* source;
        int line;
        const char* message;
    };
    const std::vector<ErrorCase> cases = {
        {"push 1\nfrobnicate", 2, "unknown mnemonic"},
        {"jump nowhere", 1, "no label"},
        {"with {\n pop\n", 3, "missing '}'"},
        {"pop\n}", 2, "without"},
        {"push 1\npush banana", 2, "bad push value"},
        {"push 4294967296", 1, "bad push value"},
        {"push \"open", 1, "unterminated string"},
        {"a:\na:", 2, "label defined twice"},
        {"pop 3", 1, "unexpected"},
        {"storeregister 256", 1, "no byte"},
        {"bytes 9", 1, "hex byte"},
        {"definefunction2 f 1 preloadnothing {\n}", 1, "unknown flag"},
    };
    for (const auto& c : cases) {
        const Assembly a = assemble(c.source);
        // The checks here do not stop the loop, so one failing row does not hide the others.
        EXPECT_FALSE(a.ok()) << c.source;
        // Sources such as "pop" followed by a stray brace have already produced output when the
        // error is found; none of it may reach the caller.
        EXPECT_TRUE(a.bytes.empty()) << c.source;
        EXPECT_EQ(a.line, c.line) << c.source << ": " << a.error;
        EXPECT_NE(a.error.find(c.message), std::string::npos) << c.source << ": " << a.error;
    }
}

// The label is known and the syntax is right, so the range check on the final offset is what must
// fail.
TEST(ActionAssembler, BranchOffsetsThatDoNotFitAreRefused) {
    std::string source = "jump far\n";
    // Each pop is one byte, so the label lies 33000 bytes past the end of the jump, over the limit
    // of 32767.
    for (int i = 0; i < 33000; ++i) source += "pop\n";
    source += "far: end\n";
    const Assembly a = assemble(source);
    EXPECT_FALSE(a.ok());
    // The error is raised after some 33000 further lines have been read, yet must name the line of
    // the jump.
    EXPECT_EQ(a.line, 1);
}

}  // namespace
}  // namespace script_test
