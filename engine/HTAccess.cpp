// Loading an anchor with a request, and the temporary anchors that stand for
// request bodies: each has a unique "file:" address that names no real file.
#include "engine/HTAccess.h"

#include "engine/HTAnchor.h"
#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"
#include "engine/HTUser.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int tmpAnchorCounter = 0;

}  // namespace

int HTLoadAnchor(HTAnchor* anchor, HTRequest* request) {
  if (!anchor || !request) return 0;
  HTRequest_setAnchor(request, anchor);
  return HTLoad(request, 0);
}

HTParentAnchor* HTTmpAnchor(HTUserProfile* profile) {
  time_t now = time(nullptr);
  char* name = HTGetTmpFileName(HTUserProfile_tmp(profile));
  if (now == static_cast<time_t>(-1) || !name) {
    HTMemory_free(name);
    return nullptr;
  }
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';
  char* url = nullptr;
  HTSACopy(&url, name[0] == '/' ? "file://" : "file:///");
  HTSACat(&url, name);
  HTMemory_free(name);

  size_t size = strlen(url) + 48;
  auto* address = static_cast<char*>(HTMemory_malloc(size));
  if (!address) HT_OUTOFMEM("HTTmpAnchor");
  snprintf(address, size, "%s.%ld.%d", url, static_cast<long>(now), tmpAnchorCounter++);
  HTMemory_free(url);
  HTAnchor* anchor = HTAnchor_findAddress(address);
  HTMemory_free(address);
  return HTAnchor_parent(anchor);
}
