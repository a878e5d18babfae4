// The lazily initialised objects of the broker client: process-wide objects
// that set themselves up when the client binds to the host and let go of
// their host objects when it terminates, kept on intrusive lists.
#pragma once

#include <cstddef>
#include <vector>

namespace QOR_T_NMT {

template <class T, class Parent>
class double_linked_list_element;

// Intrusive doubly linked list, newest element at the head. A plain aggregate
// so that process-wide lists exist before any static constructor runs. Links
// are kept as element pointers: an element joins its list from the base
// constructor, before it is a complete T.
template <class T, class Parent>
struct no_construct_double_linked_list {
  double_linked_list_element<T, Parent>* head;
  int count;

  T* first() const { return head != nullptr ? static_cast<T*>(head) : nullptr; }
  // Drops every element from the list without deleting it.
  void forget() {
    while (head != nullptr) head->unlinkFromList();
  }
};

// Base of the elements: links itself at the head of its list when
// constructed and unlinks itself when destroyed.
template <class T, class Parent>
class double_linked_list_element {
 public:
  using List = no_construct_double_linked_list<T, Parent>;

  T* next() const { return next_ != nullptr ? static_cast<T*>(next_) : nullptr; }
  T* previous() const { return previous_ != nullptr ? static_cast<T*>(previous_) : nullptr; }
  bool linked() const { return owner_ != nullptr; }

  void unlinkFromList() {
    if (owner_ == nullptr) return;
    if (previous_ != nullptr)
      previous_->next_ = next_;
    else
      owner_->head = next_;
    if (next_ != nullptr) next_->previous_ = previous_;
    --owner_->count;
    owner_ = nullptr;
    next_ = previous_ = nullptr;
  }

  double_linked_list_element(const double_linked_list_element&) = delete;
  double_linked_list_element& operator=(const double_linked_list_element&) = delete;

 protected:
  explicit double_linked_list_element(List& owner) : owner_(&owner), next_(owner.head) {
    if (next_ != nullptr) next_->previous_ = this;
    owner.head = this;
    ++owner.count;
  }
  ~double_linked_list_element() { unlinkFromList(); }

 private:
  List* owner_;
  double_linked_list_element* next_;
  double_linked_list_element* previous_ = nullptr;
};

struct QORDLLEParent {};

// A process-wide object set up at initialisation and torn down at termination.
class LazyTerminate : public double_linked_list_element<LazyTerminate, QORDLLEParent> {
 public:
  LazyTerminate();  // links itself at the head of lazyTerminateList()
  virtual ~LazyTerminate();
  virtual bool init() { return true; }
  virtual void terminate() {}
  virtual void reset() {}
};

no_construct_double_linked_list<LazyTerminate, QORDLLEParent>& lazyTerminateList();

// A host stream object held by one of the stream-terminate lists.
struct QORStreamParent {};
class QORHostStream : public double_linked_list_element<QORHostStream, QORStreamParent> {
 public:
  explicit QORHostStream(List& owner) : double_linked_list_element(owner) {}
  virtual ~QORHostStream();
};

// Owns the host stream objects of one kind: terminate deletes every one
// still listed, reset forgets them.
class CQORStreamTerminateGeneric : public LazyTerminate {
 public:
  QORHostStream::List& streams() { return streams_; }
  void terminate() override;
  void reset() override;

 private:
  QORHostStream::List streams_{};
};

class CQORSimpleStreamTerminate : public CQORStreamTerminateGeneric {};
class CQORRewindableStreamTerminate : public CQORStreamTerminateGeneric {};
class CQORPositionableStreamTerminate : public CQORStreamTerminateGeneric {};

// A per-instance method table: the methods of one instance of a host interface.
class CQORClientBasePMT {};
class QORVTabGeneric : public double_linked_list_element<QORVTabGeneric, CQORClientBasePMT> {
 public:
  QORVTabGeneric(List& owner, void* instance, std::size_t methodCount)
      : double_linked_list_element(owner), instance(instance), methods(methodCount, nullptr) {}
  virtual ~QORVTabGeneric();

  void* const instance;
  std::vector<void*> methods;
};

// Resolves the methods of instance into out; false when a required one is missing.
using QORMethodResolver = bool (*)(void* instance, bool required, void** out);

// The method tables of one interface, with its method count and resolver.
class QORVTabListGeneric : public LazyTerminate {
 public:
  QORVTabListGeneric(std::size_t methodCount, QORMethodResolver resolver)
      : methodCount_(methodCount), resolver_(resolver) {}

  // The table of instance, made and resolved on first request; null when a
  // required method is missing.
  QORVTabGeneric* tableFor(void* instance, bool required);
  QORVTabGeneric::List& tables() { return tables_; }
  std::size_t methodCount() const { return methodCount_; }

 protected:
  QORVTabGeneric::List tables_{};

 private:
  std::size_t methodCount_;
  QORMethodResolver resolver_;
};

// A method-table list that deletes its tables at termination.
class DelVTabListGeneric : public QORVTabListGeneric {
 public:
  using QORVTabListGeneric::QORVTabListGeneric;
  void terminate() override;
  void reset() override;
};

template <class Interface>
class TDelVTabList : public DelVTabListGeneric {
 public:
  TDelVTabList() : DelVTabListGeneric(Interface::kMethodCount, &Interface::resolve) {}
};

// The host's sized data store interface: its one method "GetSize".
struct _t_QORSizedDataStoreInterface {
  static constexpr std::size_t kMethodCount = 1;
  static bool resolve(void* instance, bool required, void** out);
};

// A cache-purge client: joins the process-wide purge list while it lives.
// While the list is not empty the client registers its purge callback with
// the host's cache, which calls purge() on every client.
struct QORPurgeParent {};
class QORPurgeClient : public double_linked_list_element<QORPurgeClient, QORPurgeParent> {
 public:
  QORPurgeClient();
  virtual ~QORPurgeClient();
  virtual void purge() = 0;
};

no_construct_double_linked_list<QORPurgeClient, QORPurgeParent>& purgeClientList();
// Calls purge() on every client.
void purgeAllClients();

}  // namespace QOR_T_NMT
