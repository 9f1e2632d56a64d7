// Every callback the host serves to the player through its SystemInterface tables. Each one adapts
// a component (storage, text, url) to the player's calling convention, and no exception leaves one.
#pragma once

#include <cstdint>

#include "player_interface/player_interface.h"

namespace zarp::animhost {

extern "C" {

// Memory
void BI_Free(PlayerInstance* instance, void* block);
// The answer is the constant -1 for any instance, null included, so it says nothing about what
// hostAllocate could still supply.
std::int32_t SI_GetMaxAvailablePlayerMemory(PlayerInstance* instance);
// The size is a count of PLAYER_MEMORY_UNIT blocks, not bytes: 65535 units give 2147450880 bytes,
// or 32768 per unit. Null means the allocation failed, and errorCode then becomes 1 if the
// instance has a host.
void* BI_Malloc(PlayerInstance* instance, std::uint16_t units);
void SI_SetSlowFrameInterval(PlayerInstance* instance);

// Frame buffer
void* SI_GetLockedFrameBuff(PlayerInstance* instance);
// Has nothing to release, since SI_GetLockedFrameBuff hands out null.
void SI_UnlockFrameBuff(PlayerInstance* instance);

// Persistent data
std::uint16_t SI_SetPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                   const void* data, std::uint32_t length, std::int32_t requestId);
// The return value is not the size: 1 means the query was taken, 0 that an argument was null or
// storage is off. The result travels later through the reply operation, matched by requestId.
std::uint16_t SI_GetPersistentDataSize(PlayerInstance* instance, const char* location, const char* name,
                                       std::int32_t requestId);
// The queued request keeps the raw buffer pointer, so the buffer has to outlive this call.
std::uint16_t SI_ReadPersistentData(PlayerInstance* instance, const char* location, const char* name,
                                    void* buffer, std::uint32_t bufferSize, std::int32_t requestId);
// Returns 1 in every case; *out carries the answer, which is 0 without a host or with storage
// unsupported or disabled. A null out is skipped.
std::uint16_t SI_GetMaxPersistentStorage(PlayerInstance* instance, void* unused, std::int32_t* out);
// Does nothing when the instance is null or has no host.
void SI_CancelSharedObjectRequest(PlayerInstance* instance, std::int32_t requestId);

// URLs
std::uint16_t SI_RequestUrl(PlayerInstance* instance, const UrlRequestDescriptor* descriptor,
                            std::uint16_t requestId);

// Text
void SI_BeginTextDraw(PlayerInstance* instance, void* ignored);
std::uint16_t SI_CreateFont(PlayerInstance* instance, const FontRequest* request, void** font);
std::uint16_t SI_DrawText(PlayerInstance* instance, std::uint16_t ascent, const PlayerText* text,
                          const TextStyle* style);
std::uint16_t SI_DeleteFont(PlayerInstance* instance, void* font);
void SI_EndTextDraw(PlayerInstance* instance, void* ignored);
std::uint16_t SI_GetBitmapInfo(PlayerInstance* instance, void* ignored);
std::uint16_t SI_GetCharacterInfo(PlayerInstance* instance, void* ignored);
void SI_GetFontMetrics(PlayerInstance* instance, void* ignored, std::int16_t* ascent, std::int16_t* descent,
                       std::int16_t* spaceWidth);
std::uint16_t SI_GetTextWidth(PlayerInstance* instance, void* ignored, const PlayerText* text, std::int32_t* width);
std::uint16_t SI_SelectFont(PlayerInstance* instance, void* font);

// Errors
void SI_ReportError(PlayerInstance* instance, std::int16_t code);

// Code pages
std::int16_t SI_MultiByteToUnicode(PlayerInstance* instance, const char* text, StringReceiver* receiver);
std::int16_t SI_UnicodeToMultiByte(PlayerInstance* instance, const char16_t* text, StringReceiver* receiver);

}  // extern "C"

}  // namespace zarp::animhost
