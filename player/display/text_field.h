// A text field on the display (a DefineEditText placement or one a script made): its text with the
// format of every character, the properties scripts read and write, the variable it shows and its
// box. Owned by the display object that places it; the script object that stands for it is told
// when the field goes. Nothing here measures or draws (text_field_layout.h, the renderer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/format/records.h"

namespace script {
class Engine;
class Object;
}  // namespace script

namespace player {

struct TimelineInstance;

enum class TextAlign : std::uint8_t { Left, Center, Right, Justify };
enum class AutoSize : std::uint8_t { None, Left, Center, Right };

// Character formatting. The characters of a field always have every property; a format a script
// builds may leave any of them unset (null).
struct TextFormat {
    std::optional<std::u16string> font;
    std::optional<double> size;  // points, which are pixels here
    std::optional<std::uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold, italic, underline, bullet, kerning;
    std::optional<std::u16string> url, target;
    std::optional<TextAlign> align;
    std::optional<double> leftMargin, rightMargin, indent, blockIndent, leading, letterSpacing;
    std::optional<std::vector<double>> tabStops;

    bool operator==(const TextFormat&) const = default;
    // Takes every property `changes` sets.
    void apply(const TextFormat& changes);
    // Keeps the properties equal in both, unsets the others.
    void intersect(const TextFormat& other);
    // What a new field's characters get: the host's serif face, 12 px, black, left, no margins.
    static TextFormat fieldDefault();
};

// A stretch of text in one format.
struct FormatRun {
    std::size_t length = 0;
    TextFormat format;
};

class TextField {
public:
    TextField(TimelineInstance& parent, const Rect& bounds);
    ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    TimelineInstance& parent() const { return parent_; }

    const std::u16string& text() const { return text_; }
    // Consecutive runs covering the text, neighbours in different formats; empty for no text.
    const std::vector<FormatRun>& runs() const { return runs_; }
    // The whole text replaced; every character takes the new-text format.
    void setText(std::u16string text);
    // Text and formats together (parsed markup); runs longer than the text are cut.
    void setFormattedText(std::u16string text, std::vector<FormatRun> runs);
    // [begin, end) replaced by `with` in the new-text format; the range is clamped to the text.
    void replace(std::size_t begin, std::size_t end, std::u16string_view with);
    // What the characters of [begin, end) share; an empty range gives the new-text format.
    TextFormat formatOf(std::size_t begin, std::size_t end) const;
    // The properties `changes` sets, given to the characters of [begin, end).
    void applyFormat(std::size_t begin, std::size_t end, const TextFormat& changes);
    // The format of the first character, or the new-text format when there is no text.
    const TextFormat& leadingFormat() const { return runs_.empty() ? newFormat : runs_.front().format; }

    // The format text assigned later gets; complete.
    TextFormat newFormat = TextFormat::fieldDefault();

    Rect bounds;  // twips, in the field's own space
    bool html = false, wordWrap = false, multiline = false, password = false, border = false, background = false,
         embedFonts = false, selectable = true, input = false;
    std::uint32_t borderColor = 0x000000, backgroundColor = 0xFFFFFF;
    AutoSize autoSize = AutoSize::None;
    std::optional<std::int32_t> maxChars;
    std::optional<std::u16string> variable;  // the bound variable's name or path
    std::u16string shownValue;               // the variable's text last shown (markup for html)
    bool bindPending = false;                // placed, not yet bound (no script runs while placing)
    std::int32_t scroll = 1;                 // top visible line, from 1
    std::size_t caret = 0;                   // where typed text goes, in code units (may pass the end)
    bool focused = false;                    // Selection's focus: an input field draws its caret

    // The script object standing for the field, once a script reached it; the engine that owns it.
    script::Object* object = nullptr;
    script::Engine* engine = nullptr;

private:
    void merge();

    TimelineInstance& parent_;
    std::u16string text_;
    std::vector<FormatRun> runs_;
};

}  // namespace player
