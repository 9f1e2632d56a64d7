/*
 * Turns a block of action bytes into records and applies them one by one to a current target
 * timeline, which starts as the acting timeline and changes with SetTarget. The records only view
 * the caller's bytes, so these must stay valid for the whole run. An action can remove timelines,
 * so both the acting timeline and the target are checked for being live before each record. The
 * queue runner feeds stored lists through the same path and allows for lists that are added while
 * it works.
 */
#include "player/display/action_runner.h"

#include <vector>

#include "player/format/bit_reader.h"

namespace player {
namespace {

namespace action {
enum : std::uint8_t {
    NextFrame = 0x04, PreviousFrame = 0x05, Play = 0x06, Stop = 0x07, GotoFrame = 0x81, GetUrl = 0x83,
    WaitForFrame = 0x8A, SetTarget = 0x8B, GoToLabel = 0x8C,
};
}

// The payload is a view into the action bytes, not a copy, and stays empty for codes below 0x80.
struct Record {
    std::uint8_t code;
    std::span<const std::uint8_t> payload;
};

// Splits the bytes into records without interpreting them. Code 0 ends the list; a code of 0x80 or
// more is followed by a 16-bit length and that many payload bytes, so 0x81 with length 2 takes
// five bytes in all, while 0x06 is complete in one.
std::vector<Record> readRecords(std::span<const std::uint8_t> actions) {
    std::vector<Record> records;
    ByteReader in(actions);
    while (in.ok() && in.left() > 0) {
        const std::uint8_t code = in.u8();
        if (code == 0) break;
        Record record{code, {}};
        if (code >= 0x80) {
            const std::uint16_t length = in.u16();
            record.payload = in.take(length);
        }
        // A record cut short is dropped, while the complete ones before it are kept and still run.
        if (!in.ok()) break;
        records.push_back(record);
    }
    return records;
}

// "" is the acting timeline; "/" or "_root" starts at the root; "_parent" and ".." go up;
// segments are separated by "/" or ".".
TimelineInstance* resolveTarget(std::string_view path, TimelineInstance& self, TimelineInstance& root) {
    if (path.empty()) return &self;
    TimelineInstance* at = &self;
    if (path.front() == '/') {
        at = &root;
        path.remove_prefix(1);
    }
    // Once a segment leads nowhere, the result stays null whatever follows, even "_root". Empty
    // segments, as in "a//b", change nothing.
    auto step = [&](std::string_view segment) {
        if (!at || segment.empty()) return;
        if (segment == "_root") {
            at = &root;
        } else if (segment == "_parent" || segment == "..") {
            at = at->parent;
        } else {
            at = at->child(segment);
        }
    };
    // Splits at slashes first and at dots inside each part, so "/a/b.c" goes from the root to a,
    // then b, then c.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // Has to be tested before the split at dots, which would turn ".." into empty segments
        // that step ignores.
        if (part == "..") {
            step(part);
        } else {
            while (!part.empty()) {
                const std::size_t dot = part.find('.');
                step(part.substr(0, dot));
                part = dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
            }
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

}  // namespace

void runActions(std::span<const std::uint8_t> actions, TimelineInstance& self, TimelineInstance& root,
                const GetUrlHandler& getUrl) {
    Stage& stage = self.stage;
    const auto records = readRecords(actions);
    TimelineInstance* target = &self;
    std::size_t skip = 0;
    for (const Record& record : records) {
        if (!stage.isLive(&self)) return;
        // WaitForFrame counts in records, not bytes, so each skipped record uses up one whatever
        // its length.
        if (skip > 0) {
            --skip;
            continue;
        }
        // With no target, the timeline actions do nothing until a SetTarget finds one; GetUrl
        // still works.
        if (!stage.isLive(target)) target = nullptr;
        ByteReader in(record.payload);
        switch (record.code) {
        case action::NextFrame:
            if (target) {
                // Cleared before the jump, as in the other goto cases, so that the target is not
                // touched after a goto that may have removed it. Playback stops even when there is
                // no next frame: in a timeline of 10 frames, frame index 9 stays where it is.
                target->playing = false;
                if (target->frame + 1 < target->frameCount()) target->gotoFrame(target->frame + 1);
            }
            break;
        case action::PreviousFrame:
            if (target) {
                target->playing = false;
                if (target->frame > 0) target->gotoFrame(target->frame - 1);
            }
            break;
        case action::Play:
            if (target) target->playing = true;
            break;
        case action::Stop:
            if (target) target->playing = false;
            break;
        case action::GotoFrame: {
            const std::uint16_t frame = in.u16();
            if (target && in.ok()) {
                target->playing = false;
                target->gotoFrame(frame);
            }
            break;
        }
        case action::GoToLabel: {
            const std::string label = in.string();
            if (!target || !in.ok()) break;
            const auto found = target->timeline.labels.find(label);
            if (found != target->timeline.labels.end()) {
                target->playing = false;
                target->gotoFrame(found->second);
            }
            break;
        }
        case action::GetUrl: {
            const std::string url = in.string();
            const std::string window = in.string();
            if (in.ok() && getUrl) getUrl(url, window);
            break;
        }
        case action::WaitForFrame: {
            const std::uint16_t frame = in.u16();
            const std::uint8_t count = in.u8();
            // The whole movie is in memory: only a frame that does not exist is never loaded.
            if (in.ok() && target && frame >= target->frameCount()) skip = count;
            break;
        }
        case action::SetTarget: {
            const std::string path = in.string();
            // Paths start from the acting timeline, not from the current target, so an earlier
            // SetTarget has no influence and an empty path returns to self.
            if (in.ok()) target = resolveTarget(path, self, root);
            break;
        }
        default:
            break;
        }
    }
}

void runQueuedActions(Stage& stage, TimelineInstance& root, const GetUrlHandler& getUrl, int limit) {
    std::size_t next = 0;
    // Goes by index and rereads the size each round, because a running list can append to the
    // queue. Entries whose timeline is gone count toward the limit too.
    for (int run = 0; run < limit && next < stage.queue.size(); ++run, ++next) {
        // A copy, since growth of the queue during the run could move its entries.
        const QueuedActions entry = stage.queue[next];
        if (stage.isLive(entry.timeline)) runActions(entry.actions, *entry.timeline, root, getUrl);
    }
    // Also drops whatever the limit left unrun, so nothing carries over to the next call.
    stage.queue.clear();
}

}  // namespace player
