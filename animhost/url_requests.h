// file:// URL requests of the player and their per-step state machine.
#pragma once

struct UrlRequestManager {};
