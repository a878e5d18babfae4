// Helpers shared by the request-head generators (RFC 9112 sections 3 and 5):
// header text composed once and written with a resume point, field checks that
// refuse CR, LF and NUL, and the authority of an address without user information.
#pragma once

#include "engine/HTStream.h"

// Largest block handed to a transport in one put_block (the buffered writer's limit).
constexpr int HT_HEAD_PIECE_BYTES = 32768;

// Header text waiting to be written, and how much of it the target has taken.
struct HTHeadText {
  HTChunk* text;  // null until composed
  int offset;     // bytes already taken by the target
};

// Writes what is left in pieces the transports accept: 0 when everything was
// taken (the text is then freed), otherwise the target's result with the
// resume point kept, so that the next call goes on with the same bytes.
int HTHeadText_emit(HTHeadText* head, HTStream* target);
// Forgets the text (for a rewind or when the stream goes).
void HTHeadText_clear(HTHeadText* head);
// Takes a freshly composed head: when composing succeeded the text waits in
// head and *made is set (HT_OK); otherwise the text is freed, *failed is set
// and a fatal bad-request error naming the reason and place is recorded on
// the request (HT_ERROR).
int HTHeadText_take(HTHeadText* head, HTChunk* out, bool composed, HTRequest* request, const char* reason,
                    const char* place, int* failed, int* made);

// Appends text to the chunk.
void HTHead_append(HTChunk* chunk, const char* text);
// Appends "Name: value" and CR LF; false (nothing appended) when the name is
// empty or either holds CR or LF. A null value writes no value.
bool HTHead_field(HTChunk* chunk, const char* name, const char* value);
// True when the text holds no CR and no LF (null counts as safe).
bool HTHead_isFieldText(const char* text);
// ASCII case-insensitive equality.
bool HTHead_sameName(const char* a, const char* b);

// The authority of an address (host and port as written) with any
// "userinfo@" removed, as a heap string; null when the address has no host.
char* HTHead_authority(const char* address);
// The address as "scheme://authority/path?query" without user information
// (heap string, null without an address).
char* HTHead_addressWithoutUserInfo(const char* address);

// Whether the entity-header generator writes entity headers for the request
// (a known length, and not a CONNECT), and with them Content-Type.
bool HTHead_hasEntityHeaders(HTRequest* request);
bool HTHead_writesContentType(HTRequest* request);
