// The live list and the delete-soon list of transaction objects. Neither
// carries a lock: both are used from the host's one thread.
#include "client/LiveObjects.h"

#include <algorithm>

namespace vantrel {
namespace Vexlink {

namespace {

// Tracks each object by plain pointer from construction to destruction. The constructor joins it
// to the live list, scheduling moves it to the deletion queue, and the destructor takes it off
// both. The lists are made on first use; once they are destroyed, a flag keeps them from being
// made again.
std::list<HttpImpl*>* gLive = nullptr;
std::list<HttpImpl*>* gDeleteSoon = nullptr;
bool gDestroyed = false;

// After unload the lists answer as empty ones. Never freed: it is asked for
// after the lists are gone, from destructors that run at exit in any order.
std::list<HttpImpl*>& spareList() {
  // Allocated once and never freed, so the reference stays valid however late it is used; clearing
  // it on each call drops anything added through an earlier one.
  static std::list<HttpImpl*>* spare = new std::list<HttpImpl*>();
  spare->clear();
  return *spare;
}

}  // namespace

void ensureObjectLists() {
  if (gDestroyed) return;
  if (gLive == nullptr) gLive = new std::list<HttpImpl*>();
  if (gDeleteSoon == nullptr) gDeleteSoon = new std::list<HttpImpl*>();
}

std::list<HttpImpl*>& liveObjects() {
  ensureObjectLists();
  return gLive != nullptr ? *gLive : spareList();
}

std::list<HttpImpl*>& deleteSoonObjects() {
  ensureObjectLists();
  return gDeleteSoon != nullptr ? *gDeleteSoon : spareList();
}

void joinLiveList(HttpImpl* object) {
  ensureObjectLists();
  if (gLive == nullptr || object == nullptr) return;
  // Joining twice leaves one entry, at its first place.
  if (std::find(gLive->begin(), gLive->end(), object) == gLive->end()) gLive->push_back(object);
}

void leaveObjectLists(HttpImpl* object) {
  if (gLive != nullptr) gLive->remove(object);
  if (gDeleteSoon != nullptr) gDeleteSoon->remove(object);
}

bool scheduleDeletion(HttpImpl* object) {
  ensureObjectLists();
  if (gDeleteSoon == nullptr || object == nullptr) return false;
  if (isScheduledForDeletion(object)) return false;
  // gLive needs no test: both lists are made together and dropped together.
  gLive->remove(object);
  gDeleteSoon->push_back(object);
  return true;
}

// First in, first out. The object leaves the queue before the caller destroys it.
HttpImpl* takeNextDeletion() {
  if (gDeleteSoon == nullptr || gDeleteSoon->empty()) return nullptr;
  HttpImpl* object = gDeleteSoon->front();
  gDeleteSoon->pop_front();
  return object;
}

// Compares addresses only, so the pointer may belong to an object already destroyed.
bool isLiveObject(const HttpImpl* object) {
  return gLive != nullptr && std::find(gLive->begin(), gLive->end(), object) != gLive->end();
}

bool isScheduledForDeletion(const HttpImpl* object) {
  return gDeleteSoon != nullptr && std::find(gDeleteSoon->begin(), gDeleteSoon->end(), object) != gDeleteSoon->end();
}

std::size_t liveObjectCount() { return gLive != nullptr ? gLive->size() : 0; }

void destroyObjectLists() {
  gDestroyed = true;
  delete gLive;
  delete gDeleteSoon;
  gLive = nullptr;
  gDeleteSoon = nullptr;
}

}  // namespace Vexlink
}  // namespace vantrel
