// The lazily initialised objects and their lists (see QORLazy.h); the
// process-wide instances live beside the broker client in QORClient.cpp.
#include "hostbridge/QORLazy.h"

#include "hostbridge/QORClient.h"

namespace QOR_T_NMT {

namespace {
// Constant-initialised: exists before the static objects that join it.
no_construct_double_linked_list<LazyTerminate, QORDLLEParent> gLazyTerminateList{nullptr, 0};
no_construct_double_linked_list<QORPurgeClient, QORPurgeParent> gPurgeClients{nullptr, 0};
}  // namespace

no_construct_double_linked_list<QORPurgeClient, QORPurgeParent>& purgeClientList() { return gPurgeClients; }

QORPurgeClient::QORPurgeClient() : double_linked_list_element(gPurgeClients) {}
QORPurgeClient::~QORPurgeClient() = default;

// The next client is read after purge() returns, so a purge() must not destroy or unlink its own
// client.
void purgeAllClients() {
  for (QORPurgeClient* c = gPurgeClients.first(); c != nullptr; c = c->next()) c->purge();
}

no_construct_double_linked_list<LazyTerminate, QORDLLEParent>& lazyTerminateList() { return gLazyTerminateList; }

LazyTerminate::LazyTerminate() : double_linked_list_element(gLazyTerminateList) {}
LazyTerminate::~LazyTerminate() = default;

QORHostStream::~QORHostStream() = default;

void CQORStreamTerminateGeneric::terminate() {
  // Each stream unlinks itself when deleted.
  while (streams_.head != nullptr) delete streams_.first();
}

// The streams are only unlinked, not deleted; their destructors later find no owner and leave the
// list alone.
void CQORStreamTerminateGeneric::reset() { streams_.forget(); }

QORVTabGeneric::~QORVTabGeneric() = default;

QORVTabGeneric* QORVTabListGeneric::tableFor(void* instance, bool required) {
  for (QORVTabGeneric* t = tables_.first(); t != nullptr; t = t->next()) {
    if (t->instance == instance) return t;
  }
  // The new table links itself into tables_ on construction, before its methods are resolved. Both
  // failure paths therefore delete it, which also unlinks it, so a later request does not find a
  // half-resolved table.
  auto* table = new QORVTabGeneric(tables_, instance, methodCount_);
  try {
    if (resolver_(instance, required, table->methods.data())) return table;
  } catch (...) {
    delete table;
    throw;
  }
  delete table;
  return nullptr;
}

// Deleting the head unlinks it and moves the head on, which is what ends the loop.
void DelVTabListGeneric::terminate() {
  while (tables_.head != nullptr) delete tables_.first();
}

void DelVTabListGeneric::reset() { tables_.forget(); }

// out needs room for kMethodCount entries, here 1; tableFor sizes its vector from that same
// constant, passed in by TDelVTabList.
bool _t_QORSizedDataStoreInterface::resolve(void* instance, bool required, void** out) {
  return resolveSizedDataStoreMethods(instance, required, out);
}

}  // namespace QOR_T_NMT
