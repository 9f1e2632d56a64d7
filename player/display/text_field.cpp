/*
 * Keeps a field's text as one string beside a list of format runs, and changes the two together so
 * that the run lengths add up to the text length. The range edits walk the old runs with a running
 * offset, build a fresh list and hand it to merge(), which restores the rule that neighbours
 * differ; setText() skips that step because it makes one run at most. Formats combine property by
 * property: applyFormat() overlays the set ones, formatOf() drops those that differ. newFormat
 * serves inserted text and questions about an empty range.
 */
#include "player/display/text_field.h"

#include <algorithm>

#include "player/display/text_field_script.h"

namespace player {
namespace {

// Unset in `from` means "leave alone", while a set false, 0 or empty string does overwrite.
template <typename T>
void take(std::optional<T>& to, const std::optional<T>& from) {
    if (from) to = from;
}

// An unset value differs from a set one, so a property missing on either side ends up unset and
// stays so. That lets formatOf() fold one run after another into the same result.
template <typename T>
void keepIfEqual(std::optional<T>& mine, const std::optional<T>& other) {
    if (mine != other) mine.reset();
}

}  // namespace

void TextFormat::apply(const TextFormat& c) {
    take(font, c.font);
    take(size, c.size);
    take(color, c.color);
    take(bold, c.bold);
    take(italic, c.italic);
    take(underline, c.underline);
    take(bullet, c.bullet);
    take(kerning, c.kerning);
    take(url, c.url);
    take(target, c.target);
    take(align, c.align);
    take(leftMargin, c.leftMargin);
    take(rightMargin, c.rightMargin);
    take(indent, c.indent);
    take(blockIndent, c.blockIndent);
    take(leading, c.leading);
    take(letterSpacing, c.letterSpacing);
    take(tabStops, c.tabStops);
}

void TextFormat::intersect(const TextFormat& o) {
    keepIfEqual(font, o.font);
    keepIfEqual(size, o.size);
    keepIfEqual(color, o.color);
    keepIfEqual(bold, o.bold);
    keepIfEqual(italic, o.italic);
    keepIfEqual(underline, o.underline);
    keepIfEqual(bullet, o.bullet);
    keepIfEqual(kerning, o.kerning);
    keepIfEqual(url, o.url);
    keepIfEqual(target, o.target);
    keepIfEqual(align, o.align);
    keepIfEqual(leftMargin, o.leftMargin);
    keepIfEqual(rightMargin, o.rightMargin);
    keepIfEqual(indent, o.indent);
    keepIfEqual(blockIndent, o.blockIndent);
    keepIfEqual(leading, o.leading);
    keepIfEqual(letterSpacing, o.letterSpacing);
    keepIfEqual(tabStops, o.tabStops);
}

// Sets each property, if only to false, 0 or an empty value, because overlaying changes on a
// complete format leaves it complete.
TextFormat TextFormat::fieldDefault() {
    TextFormat f;
    f.font = u"Times New Roman";  // the face the host puts behind "_serif"
    f.size = 12;
    f.color = 0x000000;
    f.bold = f.italic = f.underline = f.bullet = f.kerning = false;
    f.url = f.target = u"";
    f.align = TextAlign::Left;
    f.leftMargin = f.rightMargin = f.indent = f.blockIndent = f.leading = f.letterSpacing = 0;
    f.tabStops = std::vector<double>{};
    return f;
}

TextField::TextField(TimelineInstance& parent, const Rect& box) : bounds(box), parent_(parent) {}

// The destructor's body runs before the members are destroyed, so the field is still whole during
// this call.
TextField::~TextField() { fieldGone(*this); }

void TextField::setText(std::u16string text) {
    text_ = std::move(text);
    runs_.clear();
    if (!text_.empty()) runs_.push_back({text_.size(), newFormat});
}

void TextField::setFormattedText(std::u16string text, std::vector<FormatRun> runs) {
    text_ = std::move(text);
    runs_.clear();
    std::size_t covered = 0;
    for (FormatRun& run : runs) {
        // `covered` never exceeds the text size, so the subtraction cannot wrap. With 5 characters
        // and runs of 3 and 4, the second is cut to 2 and later ones come out as 0 and are
        // skipped.
        const std::size_t length = std::min(run.length, text_.size() - covered);
        if (length == 0) continue;
        covered += length;
        runs_.push_back({length, std::move(run.format)});
    }
    // Characters past the given runs take the format of the last one (or the new-text format).
    if (covered < text_.size()) {
        // The format is copied into the new run before the vector grows, so back() is read while
        // it still exists.
        runs_.push_back({text_.size() - covered, runs_.empty() ? newFormat : runs_.back().format});
    }
    merge();
}

void TextField::replace(std::size_t begin, std::size_t end, std::u16string_view with) {
    begin = std::min(begin, text_.size());
    // begin is clamped first because it is the lower bound here. An end before begin is raised to
    // it, which makes the call a plain insertion.
    end = std::clamp(end, begin, text_.size());
    std::vector<FormatRun> runs;
    std::size_t at = 0;
    bool inserted = false;
    auto insert = [&] {
        if (!inserted && !with.empty()) runs.push_back({with.size(), newFormat});
        inserted = true;
    };
    // Replacing [2, 4) by two characters in runs of 3 A and 3 B gives 2 A, 2 new, 2 B: the first
    // run yields its head and triggers the insertion, the second yields 6 - max(3, 4) = 2.
    for (const FormatRun& run : runs_) {
        const std::size_t runEnd = at + run.length;
        // The part before the range, then the new text, then the part after it.
        if (at < begin) runs.push_back({std::min(runEnd, begin) - at, run.format});
        // With >=, text inserted where two runs meet lands between them, and text added at the
        // very end follows the last run.
        if (runEnd >= begin) insert();
        if (runEnd > end) runs.push_back({runEnd - std::max(at, end), run.format});
        at = runEnd;
    }
    // Takes effect only when the field had no runs, since otherwise the loop has already reached
    // begin.
    insert();
    text_.replace(begin, end - begin, with);
    runs_.clear();
    for (FormatRun& run : runs) {
        if (run.length > 0) runs_.push_back(std::move(run));
    }
    merge();
}

TextFormat TextField::formatOf(std::size_t begin, std::size_t end) const {
    end = std::min(end, text_.size());
    if (begin >= end) return newFormat;
    std::optional<TextFormat> common;
    std::size_t at = 0;
    for (const FormatRun& run : runs_) {
        const std::size_t runEnd = at + run.length;
        // Half-open overlap test: a run that merely touches either end of the range does not
        // count.
        if (runEnd > begin && at < end) {
            if (!common) {
                common = run.format;
            } else {
                common->intersect(run.format);
            }
        }
        at = runEnd;
    }
    return common ? *common : newFormat;
}

void TextField::applyFormat(std::size_t begin, std::size_t end, const TextFormat& changes) {
    end = std::min(end, text_.size());
    if (begin >= end) return;
    std::vector<FormatRun> runs;
    std::size_t at = 0;
    for (const FormatRun& run : runs_) {
        const std::size_t runEnd = at + run.length;
        // Both ends are clamped into this run. For a run over [0, 5) and the range [2, 4) that
        // gives 2 old, 2 changed and 1 old character; for a run outside the range from equals to,
        // and it is copied whole by one of the outer branches.
        const std::size_t from = std::clamp(begin, at, runEnd), to = std::clamp(end, at, runEnd);
        if (from > at) runs.push_back({from - at, run.format});
        if (to > from) {
            TextFormat changed = run.format;
            changed.apply(changes);
            runs.push_back({to - from, std::move(changed)});
        }
        if (runEnd > to) runs.push_back({runEnd - to, run.format});
        at = runEnd;
    }
    runs_ = std::move(runs);
    merge();
}

// Comparing with the last merged run is enough to join a whole series of equal neighbours in one
// pass. Formats must match in each property, unset ones included.
void TextField::merge() {
    std::vector<FormatRun> merged;
    for (FormatRun& run : runs_) {
        if (!merged.empty() && merged.back().format == run.format) {
            merged.back().length += run.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    runs_ = std::move(merged);
}

}  // namespace player
