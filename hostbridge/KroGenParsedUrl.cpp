// The host URL parser wrapper ParsedUrl ("ParsedUrlInterface") and the host
// mutex wrapper Mutex ("MutexInterface").
#include "hostbridge/KroGen.h"
#include "hostbridge/KroGenSuites.h"

namespace vantrel {
namespace kro {
namespace gen {

namespace {

// Wraps two unrelated host objects that follow the same pattern: the constructor makes the host
// object, the methods pass its handle along, and the destructor deletes it. Neither class can be
// copied, so two wrappers never share a handle through copying. A URL is handed over once, at
// construction, and the accessors then query the result. A mutex is used in pairs, one release for
// each successful wait.
constexpr std::size_t kNewParsedUrl = qorSlot(kParsedUrlProcs, "NewParsedUrl");
constexpr std::size_t kNewParsedUrlCharS = qorSlot(kParsedUrlProcs, "NewParsedUrlCharS");
constexpr std::size_t kDeleteParsedUrl = qorSlot(kParsedUrlProcs, "DeleteParsedUrl");
// The name is looked up as spelled, without the second capital I, and the procedure type below is
// spelled the same way. Keep it in step with the table.
constexpr std::size_t kInitialized = qorSlot(kParsedUrlProcs, "ParsedUrlnitialized");
constexpr std::size_t kWholeURL = qorSlot(kParsedUrlProcs, "ParsedUrlWholeURL");
constexpr std::size_t kUser = qorSlot(kParsedUrlProcs, "ParsedUrlUser");
constexpr std::size_t kPassword = qorSlot(kParsedUrlProcs, "ParsedUrlPassword");
constexpr std::size_t kProtocol = qorSlot(kParsedUrlProcs, "ParsedUrlProtocol");
constexpr std::size_t kHost = qorSlot(kParsedUrlProcs, "ParsedUrlHost");
constexpr std::size_t kPortStr = qorSlot(kParsedUrlProcs, "ParsedUrlPortStr");
constexpr std::size_t kPort = qorSlot(kParsedUrlProcs, "ParsedUrlPort");
constexpr std::size_t kPath = qorSlot(kParsedUrlProcs, "ParsedUrlPath");

constexpr std::size_t kNewMutex = qorSlot(kMutexProcs, "NewMutex");
constexpr std::size_t kDeleteMutex = qorSlot(kMutexProcs, "DeleteMutex");
constexpr std::size_t kMutexWait = qorSlot(kMutexProcs, "MutexWait");
constexpr std::size_t kMutexRelease = qorSlot(kMutexProcs, "MutexRelease");

QORSuite& urls() { return detail::requireSuite(QORSuiteId::ParsedUrl); }
QORSuite& mutexes() { return detail::requireSuite(QORSuiteId::Mutex); }

}  // namespace

// ParsedUrl

void ParsedUrl::EnsureSuite() { urls(); }

// The parse result is not tested here; callers ask Initialized() before relying on the parts.
ParsedUrl::ParsedUrl(const char* url) {
  QORSuite& s = urls();
  handle_ = url != nullptr ? s.proc<NewParsedUrlCharSProc>(kNewParsedUrlCharS)(url)
                           : s.proc<NewParsedUrlProc>(kNewParsedUrl)();
}

ParsedUrl::~ParsedUrl() {
  if (handle_ == nullptr) return;
  if (QORSuite* s = detail::suiteIfAvailable(QORSuiteId::ParsedUrl))
    s->proc<DeleteParsedUrlProc>(kDeleteParsedUrl)(handle_);
  handle_ = nullptr;
}

bool ParsedUrl::Initialized() const { return urls().proc<ParsedUrlnitializedProc>(kInitialized)(handle_) != 0; }
// The text accessors hand on the host's pointer without copying. Do not free it, and copy any text
// that must outlive this object.
const char* ParsedUrl::WholeURL() const { return urls().proc<ParsedUrlWholeURLProc>(kWholeURL)(handle_); }
const char* ParsedUrl::User() const { return urls().proc<ParsedUrlUserProc>(kUser)(handle_); }
const char* ParsedUrl::Password() const { return urls().proc<ParsedUrlPasswordProc>(kPassword)(handle_); }
const char* ParsedUrl::Protocol() const { return urls().proc<ParsedUrlProtocolProc>(kProtocol)(handle_); }
const char* ParsedUrl::Host() const { return urls().proc<ParsedUrlHostProc>(kHost)(handle_); }
const char* ParsedUrl::PortStr() const { return urls().proc<ParsedUrlPortStrProc>(kPortStr)(handle_); }
int32_t ParsedUrl::Port() const { return urls().proc<ParsedUrlPortProc>(kPort)(handle_); }
const char* ParsedUrl::Path() const { return urls().proc<ParsedUrlPathProc>(kPath)(handle_); }

// Mutex

void Mutex::EnsureSuite() { mutexes(); }

Mutex::Mutex(int32_t initiallyOwned) : handle_(mutexes().proc<NewMutexProc>(kNewMutex)(initiallyOwned)) {}

// Deletes without releasing, so a holder should give back its levels before the wrapper goes out
// of scope.
Mutex::~Mutex() {
  if (handle_ == nullptr) return;
  if (QORSuite* s = detail::suiteIfAvailable(QORSuiteId::Mutex)) s->proc<DeleteMutexProc>(kDeleteMutex)(handle_);
  handle_ = nullptr;
}

// Check the answer: a nonzero one means the mutex was not acquired, so no Release is due. Being
// re-entrant, two successful waits by one thread need two releases before another thread can get
// in.
int32_t Mutex::Wait(int32_t timeoutMs) { return mutexes().proc<MutexWaitProc>(kMutexWait)(handle_, timeoutMs); }

int32_t Mutex::Release() { return mutexes().proc<MutexReleaseProc>(kMutexRelease)(handle_); }

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
