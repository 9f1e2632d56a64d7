// Per-host text state: the drawing context with its current, default and previous font.
#pragma once

struct TextServices {};
