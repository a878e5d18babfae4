// The transport registry: each transport name ("buffered_tcp", "secure_tcp")
// with the constructors of its input and output socket streams. The newest
// registration of a name is the one found.
#include "engine/HTTrans.h"

#include "engine/HTError.h"
#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"

#include <cstring>

namespace {

// Registrations live in one process-wide list, made by the first successful add and dropped by
// HTTransport_deleteAll, so null means there is nothing to search. Names are lower-cased when
// added but compared byte for byte by find and delete, so callers must pass them in lower case.
HTList* gTransports = nullptr;

void freeTransport(HTTransport* transport) {
  HTMemory_free(transport->name);
  HTMemory_free(transport);
}

}  // namespace

int HTTransport_add(const char* name, int mode, HTInputStreamConstructor* input_new,
                    HTOutputStreamConstructor* output_new) {
  if (!name || (!input_new && !output_new)) return 0;
  HTTransport* transport = static_cast<HTTransport*>(HTMemory_calloc(1, sizeof(HTTransport)));
  if (!transport) HT_OUTOFMEM("HTTransport_add");
  HTSACopy(&transport->name, name);
  for (char* p = transport->name; *p; ++p) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));
  transport->mode = mode;
  transport->input_new = input_new;
  transport->output_new = output_new;
  if (!gTransports) gTransports = HTList_new();
  HTList_addObject(gTransports, transport);
  return 1;
}

HTTransport* HTTransport_find(HTRequest* request, const char* name) {
  if (name) {
    HTList* cur = gTransports;
    HTTransport* transport;
    while ((transport = static_cast<HTTransport*>(HTList_nextObject(&cur))))
      if (std::strcmp(transport->name, name) == 0) return transport;
  }
  if (request) HTRequest_addError(request, ERR_FATAL, 0, HTERR_CLASS, name, 0, "HTTransport_find");
  return nullptr;
}

int HTTransport_delete(const char* name) {
  if (!name || !gTransports) return 0;
  HTList* cur = gTransports;
  HTTransport* transport;
  while ((transport = static_cast<HTTransport*>(HTList_nextObject(&cur)))) {
    if (std::strcmp(transport->name, name) == 0) {
      // Only the newest entry of the name goes, so an older registration becomes visible again.
      // Returning at once means the cursor never moves on from the removed element.
      HTList_removeObject(gTransports, transport);
      freeTransport(transport);
      return 1;
    }
  }
  return 0;
}

int HTTransport_deleteAll() {
  if (!gTransports) return 0;
  HTTransport* transport;
  while ((transport = static_cast<HTTransport*>(HTList_removeFirstObject(gTransports)))) freeTransport(transport);
  HTList_delete(gTransports);
  gTransports = nullptr;
  return 1;
}

int HTTransport_mode(HTTransport* transport) { return transport ? transport->mode : 0; }
