// The binary interface between the host and the movie-player library: the player's instance and
// descriptor records, its operation, stream and reply tables, the records the two sides pass, and the
// SystemInterface of host callbacks. The player library and the host both compile against this header.
// On 64-bit Linux every "word" of these records is a pointer; records use the platform's natural layout.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A table slot holds any function; callers cast it to the slot's exact type before calling.
using AnyFunction = void (*)();

struct PlayerDescriptor;

// What FI_CreatePlayer returns. Every host callback receives it first.
struct PlayerInstance {
    PlayerDescriptor* descriptor;  // word 0
    void* hostData;                // word 1: the HostInstance given at creation
};

struct PlayerDescriptor {
    void* reserved0;
    void* reserved1;
    const AnyFunction* operations;  // word 2, indexed by PlayerOperation
    const AnyFunction* streams;     // word 3, indexed by PlayerStream
    const AnyFunction* replies;     // word 4, indexed by PlayerReply
};

enum PlayerOperation : int {
    OP_PLAYER_DESTROY = 4,
    OP_PLAYER_LOAD_MOVIE = 6,
    OP_PLAYER_SET_FRAME_BUFFER = 9,
    OP_PLAYER_QUERY_VALUES = 11,
    OP_PLAYER_ADVANCE = 12,
    OP_PLAYER_SET_MODE = 17,
    OP_PLAYER_PLAY = 19,
    OP_PLAYER_REWIND = 20,
    OP_PLAYER_IS_PLAYING = 22,
    OP_PLAYER_FRAME_COUNT = 24,
    OP_PLAYER_SET_CODE_PAGE_CLASS = 32,
    // Input. The original player took no input from its host; these use slots its table left empty,
    // so a host must check for a null slot before calling one.
    OP_PLAYER_MOUSE_MOVE = 25,
    OP_PLAYER_MOUSE_BUTTON = 26,
    OP_PLAYER_MOUSE_WHEEL = 27,
    OP_PLAYER_KEY = 28,
    // Also an addition in an empty slot: the frame the main timeline shows.
    OP_PLAYER_CURRENT_FRAME = 23,
    PLAYER_OPERATION_SLOTS = 33,
};

enum PlayerStream : int {
    STREAM_OPEN = 0,
    STREAM_LOCATION = 1,
    STREAM_NEXT_BUFFER = 2,
    STREAM_CLOSE = 3,
    STREAM_DELIVER_MOVIE = 4,
    PLAYER_STREAM_SLOTS = 5,
};

enum PlayerReply : int {
    REPLY_PERSISTENT_DATA = 0,
    PLAYER_REPLY_SLOTS = 1,
};

// ---- records passed between player and host ----

struct HeaderBlock {
    std::int32_t count;        // always 6
    const char* const* names;  // "Content-Type", "Content-size", "Content-Length", ...
    char** values;             // six texts; only index 2 (Content-Length) is set
};

struct StreamBuffer {
    void* data;
    std::uint32_t capacity;
    std::uint32_t filled;  // written by the host
};

struct UrlRequestDescriptor {
    const char* scheme;  // word 0
    void* reserved1;
    void* reserved2;
    const char* path;  // word 3
};

enum TextEncoding : std::uint16_t { TEXT_ENCODING_8BIT = 1, TEXT_ENCODING_UTF16 = 2 };

struct PlayerText {
    const void* characters;  // char or char16_t, per encoding
    std::uint16_t encoding;  // TextEncoding
    std::int32_t count;      // number of characters
};

struct FontRequest {
    const PlayerText* face;
    std::uint16_t size;  // pixels
    std::uint8_t bold;
    std::uint8_t italic;
};

struct TextStyle {
    std::int16_t x;
    std::int16_t y;  // baseline
    std::int16_t clipLeft;
    std::int16_t clipRight;
    std::int16_t clipTop;
    std::int16_t clipBottom;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::int32_t rotation;  // degrees, 16.16 fixed point
};

struct StringReceiver {
    void (*receiveNarrow)(StringReceiver* self, const char* text);
    void (*receiveWide)(StringReceiver* self, const char16_t* text);
};

// ---- player operations (slot types) ----
using PlayerDestroyFn = void (*)(PlayerInstance*);
using PlayerLoadMovieFn = std::uint16_t (*)(PlayerInstance*, const char* url, const std::uint8_t* data,
                                            std::int32_t length, std::int32_t, std::int32_t);
using PlayerSetFrameBufferFn = std::uint16_t (*)(PlayerInstance*, void* pixels, std::uint16_t width,
                                                 std::uint16_t height, std::uint16_t rowStride);
using PlayerQueryValuesFn = void (*)(PlayerInstance*, std::int32_t*, std::int32_t*);
using PlayerAdvanceFn = std::uint16_t (*)(PlayerInstance*, std::int32_t);
using PlayerSetModeFn = void (*)(PlayerInstance*, std::int32_t);
using PlayerPlayFn = void (*)(PlayerInstance*);
using PlayerRewindFn = void (*)(PlayerInstance*);
using PlayerIsPlayingFn = std::uint16_t (*)(PlayerInstance*);
using PlayerFrameCountFn = std::uint16_t (*)(PlayerInstance*);
using PlayerSetCodePageClassFn = void (*)(PlayerInstance*, std::uint16_t);
// Input operations. Coordinates are frame-buffer pixels (the player maps them through the stage's fit).
// Each runs the movie's handlers at once and answers 1 when the frame buffer was redrawn, else 0.
using PlayerMouseMoveFn = std::uint16_t (*)(PlayerInstance*, std::int32_t x, std::int32_t y);
// down: 1 for a press, 0 for a release of the primary button.
using PlayerMouseButtonFn = std::uint16_t (*)(PlayerInstance*, std::int32_t x, std::int32_t y, std::int32_t down);
// delta: lines scrolled, positive away from the user.
using PlayerMouseWheelFn = std::uint16_t (*)(PlayerInstance*, std::int32_t delta);
// keyCode: the Key class's code (a Windows virtual-key code); character: the UTF-16 unit typed, or 0;
// down: 1 for a press (repeats included), 0 for a release.
using PlayerKeyFn = std::uint16_t (*)(PlayerInstance*, std::int32_t keyCode, std::int32_t character, std::int32_t down);
// The main timeline's frame, counted from 1; 0 before a movie's first frame was entered.
using PlayerCurrentFrameFn = std::uint16_t (*)(PlayerInstance*);

// ---- stream table ----
using StreamOpenFn = StreamBuffer* (*)(PlayerInstance*, std::uint16_t requestId, HeaderBlock*, std::int16_t* code);
using StreamLocationFn = void (*)(PlayerInstance*, std::uint16_t requestId, const char* location);
using StreamNextBufferFn = StreamBuffer* (*)(PlayerInstance*, std::uint16_t requestId, StreamBuffer* filled);
using StreamCloseFn = void (*)(PlayerInstance*, std::uint16_t requestId, std::int32_t ok);
using StreamDeliverMovieFn = void (*)(PlayerInstance*, std::uint16_t requestId, HeaderBlock*, void* buffer,
                                      std::int32_t size);

// ---- reply table ----
using PersistentDataReplyFn = void (*)(PlayerInstance*, std::int32_t requestId, std::int32_t value,
                                       std::int32_t status);

// ---- SystemInterface: the host's callbacks, handed to FI_CreatePlayer ----

enum SystemTable : int {
    SYS_TABLE_MEMORY = 1,
    SYS_TABLE_FRAME_BUFFER = 3,
    SYS_TABLE_PERSISTENT_DATA = 4,
    SYS_TABLE_URL = 5,
    SYS_TABLE_TEXT = 7,
    SYS_TABLE_ERROR = 8,
    SYS_TABLE_EMPTY14 = 9,   // fourteen null slots
    SYS_TABLE_EMPTY30 = 10,  // thirty null slots
    SYS_TABLE_CODE_PAGE = 15,
    SYSTEM_TABLE_COUNT = 16,
};

struct SystemInterface {
    std::uint16_t version;  // 1
    std::uint16_t size;     // sizeof(SystemInterface)
    const AnyFunction* tables[SYSTEM_TABLE_COUNT];
};

// Memory table
using BI_FreeFn = void (*)(PlayerInstance*, void* block);
using SI_GetMaxAvailablePlayerMemoryFn = std::int32_t (*)(PlayerInstance*);
using BI_MallocFn = void* (*)(PlayerInstance*, std::uint16_t units);
using SI_SetSlowFrameIntervalFn = void (*)(PlayerInstance*);
enum MemorySlot : int { MEM_FREE = 0, MEM_GET_MAX_AVAILABLE = 1, MEM_MALLOC = 2, MEM_SET_SLOW_FRAME_INTERVAL = 3 };
inline constexpr std::size_t PLAYER_MEMORY_UNIT = 32768;

// Frame buffer table
using SI_GetLockedFrameBuffFn = void* (*)(PlayerInstance*);
using SI_UnlockFrameBuffFn = void (*)(PlayerInstance*);
enum FrameBufferSlot : int { FB_GET_LOCKED = 0, FB_UNLOCK = 1 };

// Persistent data table
using SI_SetPersistentDataFn = std::uint16_t (*)(PlayerInstance*, const char* location, const char* name,
                                                 const void* data, std::uint32_t length, std::int32_t requestId);
using SI_GetPersistentDataSizeFn = std::uint16_t (*)(PlayerInstance*, const char* location, const char* name,
                                                     std::int32_t requestId);
using SI_ReadPersistentDataFn = std::uint16_t (*)(PlayerInstance*, const char* location, const char* name,
                                                  void* buffer, std::uint32_t bufferSize, std::int32_t requestId);
using SI_GetMaxPersistentStorageFn = std::uint16_t (*)(PlayerInstance*, void* unused, std::int32_t* out);
using SI_CancelSharedObjectRequestFn = void (*)(PlayerInstance*, std::int32_t requestId);
enum PersistentDataSlot : int {
    PD_SET = 0, PD_GET_SIZE = 1, PD_READ = 2, PD_GET_MAX_STORAGE = 3, PD_CANCEL = 4,
};

// URL table
using SI_RequestUrlFn = std::uint16_t (*)(PlayerInstance*, const UrlRequestDescriptor*, std::uint16_t requestId);
enum UrlSlot : int { URL_REQUEST = 1 };

// Text table
using SI_BeginTextDrawFn = void (*)(PlayerInstance*, void* ignored);
using SI_CreateFontFn = std::uint16_t (*)(PlayerInstance*, const FontRequest*, void** font);
using SI_DrawTextFn = std::uint16_t (*)(PlayerInstance*, std::uint16_t ascent, const PlayerText*, const TextStyle*);
using SI_DeleteFontFn = std::uint16_t (*)(PlayerInstance*, void* font);
using SI_EndTextDrawFn = void (*)(PlayerInstance*, void* ignored);
using SI_GetBitmapInfoFn = std::uint16_t (*)(PlayerInstance*, void* ignored);
using SI_GetCharacterInfoFn = std::uint16_t (*)(PlayerInstance*, void* ignored);
using SI_GetFontMetricsFn = void (*)(PlayerInstance*, void* ignored, std::int16_t* ascent, std::int16_t* descent,
                                     std::int16_t* spaceWidth);
using SI_GetTextWidthFn = std::uint16_t (*)(PlayerInstance*, void* ignored, const PlayerText*, std::int32_t* width);
using SI_SelectFontFn = std::uint16_t (*)(PlayerInstance*, void* font);
enum TextSlot : int {
    TEXT_BEGIN_DRAW = 0, TEXT_CREATE_FONT = 1, TEXT_DRAW = 2, TEXT_DELETE_FONT = 4, TEXT_END_DRAW = 5,
    TEXT_GET_BITMAP_INFO = 6, TEXT_GET_CHARACTER_INFO = 7, TEXT_GET_FONT_METRICS = 8, TEXT_GET_WIDTH = 9,
    TEXT_SELECT_FONT = 10, TEXT_SLOTS = 11,
};

// Error table
using SI_ReportErrorFn = void (*)(PlayerInstance*, std::int16_t code);
enum ErrorSlot : int { ERROR_REPORT = 0 };

// Code page table
using SI_MultiByteToUnicodeFn = std::int16_t (*)(PlayerInstance*, const char* text, StringReceiver*);
using SI_UnicodeToMultiByteFn = std::int16_t (*)(PlayerInstance*, const char16_t* text, StringReceiver*);
enum CodePageSlot : int { CP_MULTI_BYTE_TO_UNICODE = 0, CP_UNICODE_TO_MULTI_BYTE = 1 };

// ---- the library's entry points, looked up by name ----
using FI_CreatePlayerFn = PlayerInstance* (*)(void* memory, std::uint32_t memorySize, void* hostData,
                                              const SystemInterface* systemInterface, std::uint32_t flags);
using FI_CheckSWFDataBufferValidityFn = std::uint16_t (*)(const std::uint8_t* data, std::uint32_t length,
                                                          void* memory, std::uint16_t memorySize);

}  // extern "C"

// Calls the function in a table slot with its exact type; null table or slot gives null.
template <typename Fn>
inline Fn tableSlot(const AnyFunction* table, int slot) {
    return table ? reinterpret_cast<Fn>(table[slot]) : nullptr;
}

// The library's file name on this platform, found through the normal library search path.
inline constexpr const char* PLAYER_LIBRARY_NAME = "libflashlite_Pix8888_32.so";
