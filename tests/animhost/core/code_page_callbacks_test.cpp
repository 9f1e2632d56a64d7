// The code-page table served to the player: 8-bit text of the host's page to UTF-16 and back.
#include <gtest/gtest.h>

#include <string>

#include "animhost/core/host_callbacks.h"
#include "animhost/core/host_instance.h"

using namespace zarp::animhost;

namespace {

// A receiver that keeps what it is handed and counts the calls.
class CapturingReceiver {
public:
    StringReceiver* get() { return &link_.base; }
    void reset() {
        narrowText.clear();
        wideText.clear();
        narrowCalls = wideCalls = 0;
    }

    std::string narrowText;
    std::u16string wideText;
    int narrowCalls = 0;
    int wideCalls = 0;

private:
    // Standard layout, so the player's receiver pointer leads back to its owner.
    struct Link {
        StringReceiver base;
        CapturingReceiver* owner;
    };
    static void narrow(StringReceiver* self, const char* text) {
        CapturingReceiver* me = reinterpret_cast<Link*>(self)->owner;
        me->narrowText = text;
        ++me->narrowCalls;
    }
    static void wide(StringReceiver* self, const char16_t* text) {
        CapturingReceiver* me = reinterpret_cast<Link*>(self)->owner;
        me->wideText = text;
        ++me->wideCalls;
    }
    Link link_{{&CapturingReceiver::narrow, &CapturingReceiver::wide}, this};
};

class CodePageCallbacks : public ::testing::Test {
protected:
    HostInstance host;
    PlayerInstance player{nullptr, &host};
    CapturingReceiver receiver;
};

struct RoundTrip {
    std::uint32_t codePage;
    const char* bytes;
    const char16_t* text;
};

TEST_F(CodePageCallbacks, RoundTripsThroughTheHostCodePage) {
    const RoundTrip cases[] = {
        {1252, "caf\xE9 \x80", u"café €"},
        {932, "\x93\xFA\x96\x7B\x8C\xEA", u"日本語"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        {949, "\xC7\xD1\xB1\xB9", u"한국"},
        {1252, "", u""},
        // A code page outside the thirteen converts with 1252.
        {437, "\xE9", u"é"},
    };
    for (const auto& c : cases) {
        host.codePage = c.codePage;
        receiver.reset();
        EXPECT_EQ(SI_MultiByteToUnicode(&player, c.bytes, receiver.get()), 1) << c.codePage;
        EXPECT_EQ(receiver.wideCalls, 1);
        EXPECT_EQ(receiver.wideText, c.text) << c.codePage;
        EXPECT_EQ(SI_UnicodeToMultiByte(&player, c.text, receiver.get()), 1) << c.codePage;
        EXPECT_EQ(receiver.narrowCalls, 1);
        EXPECT_EQ(receiver.narrowText, c.bytes) << c.codePage;
    }
}

// Without a default character of the caller's, the platform call writes the code page's own ('?')
// for every character the page cannot hold, and the conversion succeeds.
TEST_F(CodePageCallbacks, UnconvertibleCharactersBecomeTheDefaultCharacter) {
    const struct {
        std::uint32_t codePage;
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {1252, u"a日b", "a?b"},                       // a Japanese character in the Western page
        {1252, u"日本", "??"},                         // nothing convertible at all
        {932, u"€uro", "?uro"},                        // the euro is not in Shift_JIS
        {932, u"日\U0001F600本", "\x93\xFA?\x96\x7B"},  // a surrogate pair is one character: one '?'
        {1252, u"x\xD800y", "x?y"},                   // a lone high surrogate
        {1252, u"x\xDC00", "x?"},                     // a lone low surrogate at the end
        {1251, u"x\xD800", "x?"},                     // a high surrogate cut off by the end
    };
    for (const auto& c : cases) {
        host.codePage = c.codePage;
        receiver.reset();
        EXPECT_EQ(SI_UnicodeToMultiByte(&player, c.text, receiver.get()), 1) << c.codePage;
        EXPECT_EQ(receiver.narrowCalls, 1);
        EXPECT_EQ(receiver.narrowText, c.bytes) << c.codePage;
    }
}

TEST_F(CodePageCallbacks, UndecodableBytesBecomeReplacementCharacters) {
    host.codePage = 932;
    // 0x81 starts a two-byte character; here the text ends after it.
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "A\x81", receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, u"A\uFFFD");
    host.codePage = 1252;
    // 0x81 is a hole of code page 1252.
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "x\x81y", receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, u"x\uFFFDy");
}

TEST_F(CodePageCallbacks, NullTextNeedsNothingAndNullReceiverFails) {
    EXPECT_EQ(SI_MultiByteToUnicode(&player, nullptr, receiver.get()), 1);
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, nullptr, receiver.get()), 1);
    EXPECT_EQ(receiver.wideCalls + receiver.narrowCalls, 0);
    EXPECT_EQ(SI_MultiByteToUnicode(&player, "abc", nullptr), -1);
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, u"abc", nullptr), -1);
}

TEST_F(CodePageCallbacks, LongTextConvertsWhole) {
    host.codePage = 932;
    std::u16string text;
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        text += u"日本語a";
        bytes += "\x93\xFA\x96\x7B\x8C\xEA" "a";
    }
    EXPECT_EQ(SI_UnicodeToMultiByte(&player, text.c_str(), receiver.get()), 1);
    EXPECT_EQ(receiver.narrowText, bytes);
    EXPECT_EQ(SI_MultiByteToUnicode(&player, bytes.c_str(), receiver.get()), 1);
    EXPECT_EQ(receiver.wideText, text);
}

}  // namespace
