// The process-wide lists of transaction objects: the live list (every
// HttpImpl, in order of construction) and the objects handed to deleteSoon,
// which the next pump destroys before it pumps anything else.
#pragma once

#include <cstddef>
#include <list>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

// The lists exist from first use to unload, whether or not the HTTP layer
// could be set up, so that every object can join and leave them.
void ensureObjectLists();
std::list<HttpImpl*>& liveObjects();
std::list<HttpImpl*>& deleteSoonObjects();

void joinLiveList(HttpImpl* object);
// Takes the object off both lists (its destructor).
void leaveObjectLists(HttpImpl* object);
// Moves the object from the live list to the end of the delete-soon list;
// false (and nothing changed) when it is there already.
bool scheduleDeletion(HttpImpl* object);
// The first object waiting for deletion, taken off the list; null when none.
HttpImpl* takeNextDeletion();
bool isLiveObject(const HttpImpl* object);
bool isScheduledForDeletion(const HttpImpl* object);
std::size_t liveObjectCount();

// At unload: the lists go, the objects on them are not destroyed; later
// joins and leaves do nothing.
void destroyObjectLists();

}  // namespace Vexlink
}  // namespace vantrel
