// The protocol registry: each access scheme ("http", "https") with its
// transport, default port and load callback. The newest registration of a
// name is the one found.
#include "engine/HTProt.h"

#include "engine/HTError.h"
#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"

#include <cstring>

namespace {

// Keeps protocol records in one process-wide list that is created by the first successful add and
// dropped by HTProtocol_deleteAll. Adding copies the name and transport in lower case, and lookup
// and deletion then compare names exactly. The list owns its records: lookups hand out the stored
// pointer, which the accessors at the end read and which dangles once its record is deleted.
HTList* gProtocols = nullptr;

char* lowerCopy(const char* text) {
  char* copy = nullptr;
  HTSACopy(&copy, text);
  for (char* p = copy; p && *p; ++p) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));
  return copy;
}

void freeProtocol(HTProtocol* protocol) {
  HTMemory_free(protocol->name);
  HTMemory_free(protocol->transport);
  HTMemory_free(protocol);
}

}  // namespace

int HTProtocol_add(const char* name, const char* transport, uint16_t port, int preemptive, HTProtCallback* client,
                   HTProtCallback* server) {
  if (!name || (!client && !server)) return 0;
  HTProtocol* protocol = static_cast<HTProtocol*>(HTMemory_calloc(1, sizeof(HTProtocol)));
  if (!protocol) HT_OUTOFMEM("HTProtocol_add");
  protocol->name = lowerCopy(name);
  protocol->transport = lowerCopy(transport);
  protocol->port = port;
  protocol->preemptive = preemptive;
  protocol->client = client;
  protocol->server = server;
  if (!gProtocols) gProtocols = HTList_new();
  HTList_addObject(gProtocols, protocol);
  return 1;
}

HTProtocol* HTProtocol_find(HTRequest* request, const char* name) {
  if (name) {
    HTList* cur = gProtocols;
    HTProtocol* protocol;
    while ((protocol = static_cast<HTProtocol*>(HTList_nextObject(&cur))))
      if (std::strcmp(protocol->name, name) == 0) return protocol;
  }
  if (request) HTRequest_addError(request, ERR_FATAL, 0, HTERR_CLASS, name, 0, "HTProtocol_find");
  return nullptr;
}

int HTProtocol_delete(const char* name) {
  if (!name || !gProtocols) return 0;
  HTList* cur = gProtocols;
  HTProtocol* protocol;
  while ((protocol = static_cast<HTProtocol*>(HTList_nextObject(&cur)))) {
    if (std::strcmp(protocol->name, name) == 0) {
      HTList_removeObject(gProtocols, protocol);
      freeProtocol(protocol);
      // Returning here ends the walk before the cursor is used on the changed list. Just one
      // record goes, so another registration of the same name becomes the one found.
      return 1;
    }
  }
  return 0;
}

int HTProtocol_deleteAll() {
  if (!gProtocols) return 0;
  HTProtocol* protocol;
  while ((protocol = static_cast<HTProtocol*>(HTList_removeFirstObject(gProtocols)))) freeProtocol(protocol);
  HTList_delete(gProtocols);
  gProtocols = nullptr;
  return 1;
}

HTProtCallback* HTProtocol_client(HTProtocol* protocol) { return protocol ? protocol->client : nullptr; }
HTProtCallback* HTProtocol_server(HTProtocol* protocol) { return protocol ? protocol->server : nullptr; }
const char* HTProtocol_name(HTProtocol* protocol) { return protocol ? protocol->name : nullptr; }
const char* HTProtocol_transport(HTProtocol* protocol) { return protocol ? protocol->transport : nullptr; }
uint16_t HTProtocol_id(HTProtocol* protocol) { return protocol ? protocol->port : 0; }
int HTProtocol_preemptive(HTProtocol* protocol) { return protocol ? protocol->preemptive : 0; }
