/*
 * Fills the callback tables through which the player calls into the host, then ties them together
 * in one record. Function addresses go into the tables by slot number, and the record receives a
 * pointer to each table. Those pointers lead into this same object, so the record is usable only
 * while the object lives. Slots not assigned here keep the null from their initialisers.
 */
#include "animhost/core/system_interface.h"

#include "animhost/core/host_callbacks.h"

namespace zarp::animhost {

namespace {
// The tables hold one common pointer type, so the signature is lost here: a slot must be cast back
// to the function's exact type before a call, and the compiler cannot catch a mismatch.
template <typename Fn>
AnyFunction slotOf(Fn function) {
    return reinterpret_cast<AnyFunction>(function);
}
}  // namespace

SystemInterfaceTables::SystemInterfaceTables() {
    memory[MEM_FREE] = slotOf(&BI_Free);
    memory[MEM_GET_MAX_AVAILABLE] = slotOf(&SI_GetMaxAvailablePlayerMemory);
    memory[MEM_MALLOC] = slotOf(&BI_Malloc);
    memory[MEM_SET_SLOW_FRAME_INTERVAL] = slotOf(&SI_SetSlowFrameInterval);

    frameBuffer[FB_GET_LOCKED] = slotOf(&SI_GetLockedFrameBuff);
    frameBuffer[FB_UNLOCK] = slotOf(&SI_UnlockFrameBuff);

    persistentData[PD_SET] = slotOf(&SI_SetPersistentData);
    persistentData[PD_GET_SIZE] = slotOf(&SI_GetPersistentDataSize);
    persistentData[PD_READ] = slotOf(&SI_ReadPersistentData);
    persistentData[PD_GET_MAX_STORAGE] = slotOf(&SI_GetMaxPersistentStorage);
    persistentData[PD_CANCEL] = slotOf(&SI_CancelSharedObjectRequest);

    url[URL_REQUEST] = slotOf(&SI_RequestUrl);

    text[TEXT_BEGIN_DRAW] = slotOf(&SI_BeginTextDraw);
    text[TEXT_CREATE_FONT] = slotOf(&SI_CreateFont);
    text[TEXT_DRAW] = slotOf(&SI_DrawText);
    text[TEXT_DELETE_FONT] = slotOf(&SI_DeleteFont);
    text[TEXT_END_DRAW] = slotOf(&SI_EndTextDraw);
    text[TEXT_GET_BITMAP_INFO] = slotOf(&SI_GetBitmapInfo);
    text[TEXT_GET_CHARACTER_INFO] = slotOf(&SI_GetCharacterInfo);
    text[TEXT_GET_FONT_METRICS] = slotOf(&SI_GetFontMetrics);
    text[TEXT_GET_WIDTH] = slotOf(&SI_GetTextWidth);
    text[TEXT_SELECT_FONT] = slotOf(&SI_SelectFont);

    error[ERROR_REPORT] = slotOf(&SI_ReportError);

    codePage[CP_MULTI_BYTE_TO_UNICODE] = slotOf(&SI_MultiByteToUnicode);
    codePage[CP_UNICODE_TO_MULTI_BYTE] = slotOf(&SI_UnicodeToMultiByte);

    record.version = 1;
    record.size = sizeof(SystemInterface);
    record.tables[SYS_TABLE_MEMORY] = memory.data();
    // Tables 2 and 6 and the two empty ones hold only nulls, but the record still points at real
    // arrays, so looking up a slot there reads a null.
    record.tables[2] = unused12.data();
    record.tables[SYS_TABLE_FRAME_BUFFER] = frameBuffer.data();
    record.tables[SYS_TABLE_PERSISTENT_DATA] = persistentData.data();
    record.tables[SYS_TABLE_URL] = url.data();
    record.tables[6] = unused28.data();
    record.tables[SYS_TABLE_TEXT] = text.data();
    record.tables[SYS_TABLE_ERROR] = error.data();
    record.tables[SYS_TABLE_EMPTY14] = empty14.data();
    record.tables[SYS_TABLE_EMPTY30] = empty30.data();
    record.tables[SYS_TABLE_CODE_PAGE] = codePage.data();
}

}  // namespace zarp::animhost
