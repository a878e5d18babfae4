// Helpers shared by the request-head generators (RFC 9112 sections 3 and 5):
// resumable header text, field checks that refuse CR and LF, and authorities
// without user information (RFC 9110 section 4.2.4: userinfo is never sent).
#include "engine/HTTPHead.h"

#include "engine/HTAnchor.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"

#include <cstring>

namespace {

constexpr int kHeadGrowBy = 512;

// The length decides how much is copied and the terminator is added here, so the text need not end
// in NUL. The caller frees the copy with HTMemory_free.
char* heapCopy(const char* text, size_t length) {
  auto* copy = static_cast<char*>(HTMemory_malloc(length + 1));
  if (!copy) HT_OUTOFMEM("HTHead_authority");
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

int HTHeadText_emit(HTHeadText* head, HTStream* target) {
  if (!head->text) return HT_OK;
  const char* data = HTChunk_data(head->text);
  int size = HTChunk_size(head->text);
  // The offset moves on only after the target takes a whole piece. A 70000-byte head goes out as
  // 32768, 32768 and 4464 bytes; if the second piece is refused, the offset stays at 32768 and the
  // next call starts there.
  while (head->offset < size) {
    int piece = size - head->offset;
    if (piece > HT_HEAD_PIECE_BYTES) piece = HT_HEAD_PIECE_BYTES;
    int status = (*target->isa->put_block)(target, data + head->offset, piece);
    if (status != HT_OK) return status;
    head->offset += piece;
  }
  HTHeadText_clear(head);
  return HT_OK;
}

void HTHeadText_clear(HTHeadText* head) {
  HTChunk_delete(head->text);
  head->text = nullptr;
  head->offset = 0;
}

// Ownership of out passes in on both paths, so the caller must not free it afterwards. Text
// already waiting in head is not freed here, so head must be empty on entry.
int HTHeadText_take(HTHeadText* head, HTChunk* out, bool composed, HTRequest* request, const char* reason,
                    const char* place, int* failed, int* made) {
  if (!composed) {
    HTChunk_delete(out);
    *failed = 1;
    HTRequest_addError(request, ERR_FATAL, 0, HTERR_BAD_REQUEST, reason, 0, place);
    return HT_ERROR;
  }
  head->text = out;
  head->offset = 0;
  *made = 1;
  return HT_OK;
}

void HTHead_append(HTChunk* chunk, const char* text) {
  if (text && *text) HTChunk_puts(chunk, text);
}

bool HTHead_isFieldText(const char* text) { return !text || (!strchr(text, '\r') && !strchr(text, '\n')); }

bool HTHead_field(HTChunk* chunk, const char* name, const char* value) {
  // Everything is checked before the first append, so a refused field leaves no half-written line
  // in the chunk.
  if (!name || !*name || !HTHead_isFieldText(name) || !HTHead_isFieldText(value)) return false;
  HTChunk_puts(chunk, name);
  HTChunk_puts(chunk, ": ");
  HTHead_append(chunk, value);
  HTChunk_puts(chunk, "\r\n");
  return true;
}

bool HTHead_sameName(const char* a, const char* b) { return a && b && strcasecomp(a, b) == 0; }

char* HTHead_authority(const char* address) {
  if (!address) return nullptr;
  char* host = HTParse(address, "", PARSE_HOST);
  if (!host) return nullptr;
  // The last @ ends the user information, so a@b@host:80 gives host:80. When nothing follows it,
  // the result is null instead of an empty authority.
  const char* start = strrchr(host, '@');
  start = start ? start + 1 : host;
  char* result = *start ? heapCopy(start, strlen(start)) : nullptr;
  HTMemory_free(host);
  return result;
}

char* HTHead_addressWithoutUserInfo(const char* address) {
  if (!address) return nullptr;
  char* access = HTParse(address, "", PARSE_ACCESS);
  char* authority = HTHead_authority(address);
  char* path = HTParse(address, "", PARSE_PATH | PARSE_PUNCTUATION);
  HTChunk* out = HTChunk_new(kHeadGrowBy);
  if (access && *access) {
    HTChunk_puts(out, access);
    HTChunk_puts(out, ":");
  }
  if (authority) {
    HTChunk_puts(out, "//");
    HTChunk_puts(out, authority);
  }
  HTHead_append(out, path);
  // When no part was appended, the result is an empty heap string; null is kept for a null
  // address.
  char* result = heapCopy(HTChunk_data(out) ? HTChunk_data(out) : "", static_cast<size_t>(HTChunk_size(out)));
  HTChunk_delete(out);
  HTMemory_free(access);
  HTMemory_free(authority);
  HTMemory_free(path);
  return result;
}

bool HTHead_hasEntityHeaders(HTRequest* request) {
  if (HTRequest_method(request) == METHOD_CONNECT) return false;
  HTParentAnchor* entity = HTRequest_entityAnchor(request);
  // A length of -1 means unknown; a length of 0 is known and still gets entity headers.
  return entity && HTAnchor_length(entity) != -1;
}

bool HTHead_writesContentType(HTRequest* request) {
  return HTHead_hasEntityHeaders(request) && (HTRequest_enHd(request) & HT_E_CONTENT_TYPE);
}
