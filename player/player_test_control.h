/* Test control of the substitute player: knobs that make it misbehave on purpose, calls into the
 * host's callbacks made from inside the player's operations, and logs of every player operation and
 * of every stream and reply call the host makes. Plain C so that C++ and Java (through a small JNI
 * shim) tests can drive it. Not thread-safe: one test thread drives one process-wide state. */
#ifndef PLAYER_TEST_CONTROL_H
#define PLAYER_TEST_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#define PTC_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Operation log codes besides the operation slot numbers (4, 6, 9, ... of the operations table). */
enum {
    PTC_CALL_CREATE_PLAYER = 100,
    PTC_CALL_CHECK_VALIDITY = 101,
};

/* Or-ed into a table number: the host callback is called with a null instance. */
#define PTC_WITHOUT_INSTANCE 0x100
enum { PTC_MAX_ARGS = 6 };

/* Clears every knob, log, queued call and recorded stream; live players stay as they are. */
PTC_EXPORT void PTC_Reset(void);

/* Players created and not yet destroyed (PlayerDestroy), and their release without PlayerDestroy:
 * for a host that could not destroy its player (no operations table). */
PTC_EXPORT int PTC_LivePlayerCount(void);
PTC_EXPORT void PTC_ReleaseLivePlayers(void);

/* ---- knobs; the table-shape knobs apply to players created afterwards ---- */
PTC_EXPORT void PTC_SetCreateFails(int fails);
PTC_EXPORT void PTC_SetFrameBufferRefused(int refused);
PTC_EXPORT void PTC_SetOperationMissing(int slot, int missing);
PTC_EXPORT void PTC_SetOperationsTableMissing(int missing);
PTC_EXPORT void PTC_SetStreamMissing(int slot, int missing);
PTC_EXPORT void PTC_SetStreamTableMissing(int missing);
/* StreamOpen's answer: capacity >= 0 gives a buffer of that many bytes (the default is 4096);
 * capacity < 0 gives null and stores code in the host's code variable. */
PTC_EXPORT void PTC_SetStreamOpenResult(int32_t capacity, int16_t code);
PTC_EXPORT void PTC_SetNextBufferNull(int giveNull);
/* The nth reservation any player asks of its memory budget from now on (1: the next one) is refused
 * as if the memory were used up, and only that one; 0 refuses none. */
PTC_EXPORT void PTC_RefuseReservation(int nth);
/* Reservations asked of the players' memory budgets since PTC_Reset, refused ones included. */
PTC_EXPORT int PTC_ReservationCount(void);
/* The newest player's movie stops playing now (PlayerIsPlaying answers 0 until PlayerPlay). */
PTC_EXPORT void PTC_StopMovie(void);

/* ---- calls into the host ----
 * table: SystemTable number (optionally | PTC_WITHOUT_INSTANCE), slot: slot in that table; args are
 * the callback's arguments after the instance, integers or pointers (owned by the test).
 * Queued calls are made by the newest player at the start of its next call of `operation`
 * (an operation slot or PTC_CALL_CREATE_PLAYER), in queue order. Returns 1, or 0 when full. */
PTC_EXPORT int PTC_QueueHostCall(int operation, int table, int slot, const intptr_t* args, int argCount);
/* Calls now through the newest player's copy of the tables; meant for use from inside a host call
 * (a hook or a callback). Returns the callback's result (0 for none, or when the slot is null). */
PTC_EXPORT intptr_t PTC_CallHostNow(int table, int slot, const intptr_t* args, int argCount);
/* Results of every host call made, queued or immediate, in order; null slots give -1 and log it. */
PTC_EXPORT int PTC_HostCallCount(void);
PTC_EXPORT intptr_t PTC_HostCallResult(int index);

/* ---- logs ---- */
PTC_EXPORT int PTC_OperationCount(void);
PTC_EXPORT int PTC_Operation(int index);
/* Text events: arguments of operations and of every stream and reply call, e.g.
 * "StreamOpen id=3 Content-Length=100", "StreamNextBuffer id=3 filled=512", "StreamClose id=3 ok=1",
 * "PersistentDataReply id=2 value=5 status=1", "PlayerLoadMovie url=file://C:/films/a.swf". */
PTC_EXPORT int PTC_EventCount(void);
PTC_EXPORT const char* PTC_Event(int index);
/* Bytes the host delivered for a request id (StreamNextBuffer fills and StreamDeliverMovie);
 * copies at most capacity bytes into out (may be null) and returns the total held. */
PTC_EXPORT size_t PTC_StreamBytes(uint16_t requestId, uint8_t* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
