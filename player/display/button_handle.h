// The handle a display object keeps on its button instance (player/display/button_instance.h), so
// that the display list can hold buttons without knowing what they are made of.
#pragma once

#include <memory>

namespace player {

class ButtonInstance;

struct ButtonInstanceDeleter {
    void operator()(ButtonInstance* button) const;
};

using ButtonHandle = std::unique_ptr<ButtonInstance, ButtonInstanceDeleter>;

}  // namespace player
