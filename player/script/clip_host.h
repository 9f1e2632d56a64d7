// What the script engine needs from the display: movie clips are script objects (kind Clip) whose
// built-in properties, children, timelines and paths belong to the display, which answers through
// this interface. The engine knows nothing else of the display; without a host, clips do not exist
// and timeline actions do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/script/value.h"

namespace script {

class Object;
class String;

class ClipHost {
public:
    virtual ~ClipHost() = default;

    // Navigation. Every result is a clip object or null.
    virtual Object* parentOf(Object& clip) = 0;
    // The child instance of that name (the lowest depth when several share it).
    virtual Object* childNamed(Object& clip, const String& name, bool caseless) = 0;
    virtual Object* level(int number) = 0;
    // `_root` as seen from code running with this clip as target, in a movie of this version.
    virtual Object* rootOf(Object& clip, int version) = 0;

    // The built-in properties by their GetProperty index (0 _x ... 21 _ymouse); anything else
    // (and a clip that left the display) reads undefined and ignores writes.
    virtual Value getProperty(Object& clip, int index) = 0;
    virtual void setProperty(Object& clip, int index, const Value& value) = 0;

    // Timelines. Frames count from 0 here; a goto leaves the play state as it was.
    virtual void play(Object& clip) = 0;
    virtual void stop(Object& clip) = 0;
    virtual void gotoFrame(Object& clip, std::uint32_t frame) = 0;
    virtual std::uint32_t currentFrame(Object& clip) = 0;
    virtual std::uint32_t frameCount(Object& clip) = 0;
    // The frame of a label (ASCII case ignored), or -1.
    virtual std::int64_t frameOfLabel(Object& clip, std::u16string_view label) = 0;
    // Runs that frame's actions now, nested, with the clip as target (the Call action).
    virtual void callFrame(Object& clip, std::uint32_t frame) = 0;

    // "_level0.a.b" and "/a/b" forms.
    virtual std::u16string dotPath(Object& clip) = 0;
    virtual std::u16string slashPath(Object& clip) = 0;

    // GetURL and GetURL2 (loads, fscommand, windows); `method` 0 none, 1 GET, 2 POST.
    virtual void getUrl(Object& target, std::u16string_view url, std::u16string_view window, int method,
                        bool loadTarget, bool loadVariables) = 0;
    // CloneSprite, RemoveSprite, StartDrag and EndDrag.
    virtual void cloneSprite(Object& source, std::u16string_view name, double depth) = 0;
    virtual void removeSprite(Object& clip) = 0;
    virtual void startDrag(Object& clip, bool lockCenter, const double* bounds /* 4 or null */) = 0;
    virtual void endDrag() = 0;

    // Names of the named child instances by decreasing depth, for for..in.
    virtual std::vector<std::u16string> childNames(Object& clip) = 0;

    // A clip that left the display stands for whatever clip its target path names now: that
    // clip, or null when there is none (reads give undefined, writes and calls do nothing).
    virtual Object* resolveRemoved(Object& clip) {
        (void)clip;
        return nullptr;
    }
};

}  // namespace script
