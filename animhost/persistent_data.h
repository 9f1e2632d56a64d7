// Per-host shared-object state: the persistent-data request queue and the store, both made on first use.
#pragma once

struct PersistentData {};
