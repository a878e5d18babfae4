// The stand-in's "MutexInterface": re-entrant mutexes. MutexWait answers 0
// when acquired and 1 on time-out (-1 waits without limit); MutexRelease
// answers 0, or 1 when the calling thread does not hold the mutex.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hostframework/Internal.h"

namespace standin {

namespace {

constexpr const char* kSuite = "MutexInterface";

struct MutexObject : HostObject {
  MutexObject() : HostObject(Kind::Mutex) {}
  std::mutex lock;
  std::condition_variable released;
  std::thread::id owner;
  // Number of nested holds by owner; 0 means free, and owner then holds the default thread id.
  int depth = 0;
};

MutexObject* mutex(QORHandle h, const char* procedure) { return as<MutexObject>(h, procedure, {Kind::Mutex}); }

int32_t wait(MutexObject* m, int32_t timeoutMs) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(m->lock);
  // The holder re-enters without blocking, so two waits need two releases before another thread
  // can get in.
  if (m->depth > 0 && m->owner == self) {
    ++m->depth;
    return 0;
  }
  auto free = [m] { return m->depth == 0; };
  if (timeoutMs < 0) {
    // Waiting gives up the guard, so the holder can enter mutexRelease. The predicate is checked
    // again after each wake-up, because another thread may have taken the mutex first.
    m->released.wait(guard, free);
  } else if (!m->released.wait_for(guard, std::chrono::milliseconds(timeoutMs), free)) {
    return 1;
  }
  m->owner = self;
  m->depth = 1;
  return 0;
}

QORHandle newMutex(int32_t initiallyOwned) {
  MutexObject* m = make<MutexObject>();
  // This runs before the handle is returned, so nothing can contend for it. The creating thread
  // then owes one release.
  if (initiallyOwned != 0) wait(m, -1);
  return m;
}
void deleteMutex(QORHandle h) {
  if (h == nullptr) return;
  destroy(mutex(h, "DeleteMutex"));
}
int32_t mutexWait(QORHandle h, int32_t timeoutMs) { return wait(mutex(h, "MutexWait"), timeoutMs); }
int32_t mutexRelease(QORHandle h) {
  MutexObject* m = mutex(h, "MutexRelease");
  std::lock_guard<std::mutex> guard(m->lock);
  if (m->depth == 0 || m->owner != std::this_thread::get_id()) return 1;
  // Only the outermost release frees the mutex: depth 2 drops to 1 and wakes nobody, then 1 drops
  // to 0 and wakes one waiter, which is enough because only one can acquire.
  if (--m->depth == 0) {
    m->owner = std::thread::id();
    m->released.notify_one();
  }
  return 0;
}
intptr_t mutexCastToInt(QORHandle h) { return reinterpret_cast<intptr_t>(mutex(h, "MutexCastToInt")); }

}  // namespace

void addMutexProcs(Table& t) {
  STANDIN_ENTRY(t, kSuite, "NewMutex", NewMutexProc, &newMutex);
  STANDIN_ENTRY(t, kSuite, "DeleteMutex", DeleteMutexProc, &deleteMutex);
  STANDIN_ENTRY(t, kSuite, "MutexWait", MutexWaitProc, &mutexWait);
  STANDIN_ENTRY(t, kSuite, "MutexRelease", MutexReleaseProc, &mutexRelease);
  STANDIN_ENTRY(t, kSuite, "MutexCastToInt", MutexCastToIntProc, &mutexCastToInt);
}

}  // namespace standin
