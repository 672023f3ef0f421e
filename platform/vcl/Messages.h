#pragma once
// Posting message records to framework handles: the class library keeps each
// posted record until its handle's custom event delivers it, or frees it
// with the handle. The record and the message numbers are the run-time
// layer's (platform/rtl/Messages.h).

#include <cstdint>

#include "platform/rtl/Messages.h"
#include "platform/rtl/Types.h"

// The receiving end of a posted message, for the custom event of a window:
// hands the record (Data, from PostMessage) to WindowProc and frees it, also
// when WindowProc raises. A nil Data or WindowProc delivers nothing. A record
// of PostMessageRecord is taken off its handle's list first; one that is no
// longer listed was freed with its handle and is not touched.
void DeliverPostedMessage(void* Data, const TWndMethod& WindowProc);

// The records of PostMessage until delivery. Posting keeps the record in its
// handle's list (under a lock, from any thread) and queues it as the
// handle's custom event; delivery takes it off before the window procedure
// runs; the handle's dispose event frees what is still listed, so a message
// whose handle goes first is freed once and never delivered.
// PostMessageRecord answers false (nothing kept or queued) for a nullptr
// handle or a refused post.
bool PostMessageRecord(void* Handle, uint32_t Msg, WPARAM WParam, LPARAM LParam);
// Frees every record still listed for Handle (its dispose event).
void DiscardPostedMessages(void* Handle);
// The records listed for Handle (tests).
int32_t GetPostedMessageCount(void* Handle);

// The rectangle of a posted CM_INVALIDATE, with full 32-bit coordinates:
// left and top in WParam's low and high halves, right and bottom in
// LParam's. Both parameters 0 stand for the whole control, which no
// rectangle packs to: an empty rectangle invalidates nothing and is not
// posted (RectToInvalidateParams answers false for it).
bool RectToInvalidateParams(const TRect& R, WPARAM& WParam, LPARAM& LParam);
// False for the whole control (R untouched).
bool InvalidateParamsToRect(WPARAM WParam, LPARAM LParam, TRect& R);
