// The component's public interface: the lock Sync, the abstract protocol
// component and HTTP transaction object (ProtocolComponent, Http) and their
// implementation HttpImpl, together with the plain Vexlink* functions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The trace log is a std::ostrstream, which libstdc++ keeps among its
// deprecated headers; include it without the header's warning.
#if defined(__DEPRECATED)
#define VEXLINK_RESTORE_DEPRECATED 1
#undef __DEPRECATED
#endif
#include <strstream>
#if defined(VEXLINK_RESTORE_DEPRECATED)
#define __DEPRECATED 1
#undef VEXLINK_RESTORE_DEPRECATED
#endif

#include "client/Entry.h"
#include "hostbridge/FilePath.h"
#include "hostbridge/KroGen.h"
#include "platform/Export.h"

struct HTRequest;
struct HTStream;

// A re-entrant lock. Copies are new, unlocked sections: nothing is copied.
class VEXLINK_EXPORT Sync {
 public:
  Sync();
  Sync(const Sync& other);
  Sync& operator=(const Sync& other);
  ~Sync();

  void lock();
  void unlock();

 private:
  std::recursive_mutex section_;
};

namespace vantrel {
namespace Vexlink {

class ProtocolComponentImpl;
struct HttpImplInternals;
struct ResponseProgress;

// One protocol object: its status, response, request data, callbacks,
// proxies and time-out. The trace log and its level are process-wide.
class VEXLINK_EXPORT ProtocolComponent : public Sync {
 public:
  enum Status {
    Invalid = 0,
    Idle = 1,
    Connecting = 2,
    SendingRequest = 3,
    AwaitingResponse = 4,
    TransferringHead = 5,
    TransferringResponseData = 6,
    Completed = 7
  };

  // 1 writes nothing, 2 adds errors, 3 life-cycle and status lines, 4 the
  // protocol engine's own messages.
  enum TraceMode { TraceSilent = 1, TraceErrors = 2, TraceActivity = 3, TraceEngine = 4 };

  // Whether request data is consumed (dropped once sent) or kept for a redo.
  enum RequestDataDisposition { ConsumeRequestData = 0, KeepRequestData = 1 };

  typedef void (*Callback)(ProtocolComponent* component, void* userData);

  ProtocolComponent();
  // The private state belongs to one object: copies would share it.
  ProtocolComponent(const ProtocolComponent&) = delete;
  ProtocolComponent& operator=(const ProtocolComponent&) = delete;

  virtual void setProxy(const char* proxy);
  virtual const char* getProxy();
  virtual void disableProxies();
  virtual void enableProxies();
  virtual bool proxiesEnabled();
  virtual void setTraceMode(TraceMode mode);
  virtual TraceMode getTraceMode();
  // The process-wide trace log. Read it without freezing it for good:
  //   std::string text(log.str(), log.pcount()); log.freeze(false);
  virtual std::ostrstream& getTraceLog();
  virtual ~ProtocolComponent();
  virtual void init();
  virtual void cleanup();
  virtual Status getStatus();
  virtual void setTimeout(long seconds);
  virtual int getTimeout();
  virtual bool isWaiting();
  virtual bool isComplete();
  virtual int getResponseCode();
  virtual const char* getResponseString();
  virtual bool responseIsError();
  // The response data compacted into one block; null when empty. Its length
  // is getResponse().Length().
  virtual const char* getData();
  virtual vantrel::kro::gen::MultiString& getResponse();
  virtual unsigned getContentUploaded();
  virtual unsigned getContentDownloaded();
  virtual void stop();
  virtual void deleteSoon() = 0;
  virtual void blockTillDone() = 0;
  virtual void setCallback(Callback callback, void* userData, int interval);
  virtual Callback getCallback();
  virtual void* getUserData();
  virtual void addRequestData(const vantrel::kro::gen::MultiString& data, RequestDataDisposition disposition);
  virtual void addRequestData(const char* data, unsigned length, RequestDataDisposition disposition);
  virtual const vantrel::kro::gen::MultiString& getRequestData();
  virtual void reset();

 private:
  friend class ProtocolComponentImpl;
  ProtocolComponentImpl* impl_ = nullptr;
};

// An HTTP transaction object. Objects are made by create() and handed back
// with deleteSoon(); the next pump destroys them.
class VEXLINK_EXPORT Http : public ProtocolComponent {
 public:
  enum Transaction {
    NONE = 0,
    HEAD = 1,
    GET = 2,
    POST = 3,
    OPTIONS = 4,
    PUT = 5,
    DELETE = 6,
    TRACE = 7,
    PROPFIND = 8,
    PROPPATCH = 9,
    MKCOL = 10,
    COPY = 11,
    MOVE = 12,
    LOCK = 13,
    UNLOCK = 14
  };

  // One property of a certificate shown to the certificate-error callback.
  enum CertificatePropertyId {
    CertificateSerialNumber = 1,
    CertificateIssuer = 3,
    CertificateValidFrom = 4,
    CertificateValidTo = 5,
    CertificateSubject = 6
  };
  struct CertificateProperty {
    int32_t id;
    std::string text;
  };
  // One certificate of the chain, linked to its neighbours by depth.
  struct CertificateEntry {
    CertificateEntry* smallerDepth = nullptr;  // null for the server's own certificate
    CertificateEntry* greaterDepth = nullptr;  // null for the deepest one
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    std::vector<CertificateProperty> properties;
    int32_t reserved3 = 0;
  };
  // What the certificate-error callback is told about a failing chain.
  struct CertificateErrorInfo {
    int32_t size = 16;
    unsigned long userData = 0;
    CertificateEntry* certificate = nullptr;  // depth 0
    int32_t reserved = 0;
  };

  typedef vantrel::kro::gen::FileSpecPlus<unsigned short> FileSpec;
  typedef void (*AuthenticationCallback)(void* http, void* userData);
  typedef char (*InterviewCallback)(const char* const server, const char* const realm, char** user,
                                    unsigned* userLength, char** password, unsigned* passwordLength, unsigned retry,
                                    unsigned isProxy, void* userData);
  // The callback refuses the chain by setting *accept to 0.
  typedef void (*CertificateErrorCallback)(const CertificateErrorInfo* info, unsigned char* accept);

  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  virtual void head(const char* url, const char* headers) = 0;
  virtual void get(const char* url, const FileSpec* const out, const char* headers) = 0;
  virtual void get(const char* url, const FileSpec& out, const char* headers) = 0;
  virtual void get(const char* url, const char* headers) = 0;
  virtual void post(const char* url, unsigned length, const char* headers) = 0;
  virtual void post(const char* url, const FileSpec* const in, const FileSpec* const out, const char* headers) = 0;
  virtual void post(const char* url, const FileSpec& in, const char* headers) = 0;
  virtual void post(const char* url, const vantrel::kro::gen::MultiString& data, const char* headers) = 0;
  virtual void post(const char* url, const char* data, unsigned length, const char* headers) = 0;
  virtual void options(const char* url, const char* headers) = 0;
  virtual void put(const char* url, unsigned length, const char* headers) = 0;
  virtual void put(const char* url, const FileSpec* const in, const FileSpec* const out, const char* headers) = 0;
  virtual void put(const char* url, const FileSpec& in, const char* headers) = 0;
  virtual void put(const char* url, const vantrel::kro::gen::MultiString& data, const char* headers) = 0;
  virtual void put(const char* url, const char* data, unsigned length, const char* headers) = 0;
  virtual void del(const char* url, const char* headers) = 0;
  virtual void trace(const char* url, const char* headers) = 0;
  virtual void method(Transaction transaction, const char* url, const char* headers,
                      const vantrel::kro::gen::MultiString& data) = 0;
  // length -1: data is a NUL-terminated text.
  virtual void method(Transaction transaction, const char* url, const char* headers, const char* data, int length) = 0;
  virtual Transaction getTransactionMethod() = 0;
  virtual const char* getMethodName() = 0;
  virtual const char* getURL() = 0;
  virtual const char* getStatusLine() = 0;
  virtual const char* getResponseHeaders() = 0;
  virtual const char* getResponseHeader(const char* name) = 0;
  virtual unsigned declaredContentLength() = 0;
  virtual void setAuthenticationCallback(AuthenticationCallback callback, InterviewCallback interview,
                                         void* userData) = 0;
  virtual void setRealmExtension(const char* extension) = 0;
  virtual AuthenticationCallback getAuthenticationCallback() = 0;
  virtual InterviewCallback getAuthenticationInterviewCallback() = 0;
  virtual void* getAuthenticationUserData() = 0;
  virtual const char* getRealmExtension() = 0;
  virtual int getRetryCount() = 0;
  virtual void setPersistentRequestHeaders(const char* headers) = 0;
  virtual const char* getPersistentRequestHeaders() = 0;
  virtual void setTransientRequestHeaders(const char* headers) = 0;
  virtual const char* getTransientRequestHeaders() = 0;
  virtual const char* getAllRequestHeaders() = 0;

  // A new transaction object, or null when the library cannot be set up.
  static Http* create();
  // One round over every live object; answers the number of live objects.
  static int pump();

  // One whole transaction on a private object, waited for; each answers the
  // response code (a component error code 601-607 when it failed).
  static int saveUrlToFile(const char* url, const FileSpec& out, const char* headers, Callback callback,
                           void* userData);
  static int postUrlFromFile(const FileSpec& in, const char* url, const char* headers, Callback callback,
                             void* userData);
  static int putUrlFromFile(const FileSpec& in, const char* url, const char* headers, Callback callback,
                            void* userData);
  static int saveURLToFile(const char* url, const FileSpec* const out, const char* headers, Callback callback,
                           void* userData);
  static int postURLFromFile(const FileSpec* const in, const char* url, const char* headers, const FileSpec* const out,
                             Callback callback, void* userData);
  static int putURLFromFile(const FileSpec* const in, const char* url, const char* headers, const FileSpec* const out,
                            Callback callback, void* userData);

  static void setProxyScriptURL(const char* url);
  static void setCertificateErrorCallback(CertificateErrorCallback callback, unsigned long userData);

 protected:
  Http() = default;
};

// The implementation of Http.
class VEXLINK_EXPORT HttpImpl : public virtual Http {
 public:
  // The parameters of one transaction, kept so that it can be redone. A copy
  // carries the file paths but never the open descriptors: only the object's
  // own parameters close what they opened.
  struct VEXLINK_EXPORT TransParams {
    TransParams();
    TransParams(const TransParams& other);
    TransParams& operator=(const TransParams& other);
    ~TransParams();

    // Closes the open descriptors of both files.
    void closeFiles();

    Transaction transaction = NONE;
    std::string URL;
    std::string persistentHeaders;
    std::string transientHeaders;
    vantrel::kro::gen::MultiString data;
    uint64_t length = 0;
    vantrel::kro::gen::CFilePath inputFile;
    int inputDescriptor = -1;
    bool inputOpen = false;
    vantrel::kro::gen::CFilePath outputFile;
    int outputDescriptor = -1;
    bool outputOpen = false;
    // The file the body is written to, beside the output file, which it
    // replaces when the transaction completes; removed when it does not.
    std::string outputPart;
  };

  HttpImpl();
  HttpImpl(const HttpImpl&) = delete;
  HttpImpl& operator=(const HttpImpl&) = delete;
  ~HttpImpl() override;

  void init() override;
  void stop() override;
  void deleteSoon() override;
  void blockTillDone() override;
  void setCallback(Callback callback, void* userData, int interval) override;
  void reset() override;

  void head(const char* url, const char* headers) override;
  void get(const char* url, const FileSpec* const out, const char* headers) override;
  void get(const char* url, const FileSpec& out, const char* headers) override;
  void get(const char* url, const char* headers) override;
  void post(const char* url, unsigned length, const char* headers) override;
  void post(const char* url, const FileSpec* const in, const FileSpec* const out, const char* headers) override;
  void post(const char* url, const FileSpec& in, const char* headers) override;
  void post(const char* url, const vantrel::kro::gen::MultiString& data, const char* headers) override;
  void post(const char* url, const char* data, unsigned length, const char* headers) override;
  void options(const char* url, const char* headers) override;
  void put(const char* url, unsigned length, const char* headers) override;
  void put(const char* url, const FileSpec* const in, const FileSpec* const out, const char* headers) override;
  void put(const char* url, const FileSpec& in, const char* headers) override;
  void put(const char* url, const vantrel::kro::gen::MultiString& data, const char* headers) override;
  void put(const char* url, const char* data, unsigned length, const char* headers) override;
  void del(const char* url, const char* headers) override;
  void trace(const char* url, const char* headers) override;
  void method(Transaction transaction, const char* url, const char* headers,
              const vantrel::kro::gen::MultiString& data) override;
  void method(Transaction transaction, const char* url, const char* headers, const char* data, int length) override;
  Transaction getTransactionMethod() override;
  const char* getMethodName() override;
  const char* getURL() override;
  const char* getStatusLine() override;
  const char* getResponseHeaders() override;
  const char* getResponseHeader(const char* name) override;
  unsigned declaredContentLength() override;
  void setAuthenticationCallback(AuthenticationCallback callback, InterviewCallback interview, void* userData) override;
  void setRealmExtension(const char* extension) override;
  AuthenticationCallback getAuthenticationCallback() override;
  InterviewCallback getAuthenticationInterviewCallback() override;
  void* getAuthenticationUserData() override;
  const char* getRealmExtension() override;
  int getRetryCount() override;
  void setPersistentRequestHeaders(const char* headers) override;
  const char* getPersistentRequestHeaders() override;
  void setTransientRequestHeaders(const char* headers) override;
  const char* getTransientRequestHeaders() override;
  const char* getAllRequestHeaders() override;

  // Decides, once per response, whether its body is in chunked transfer coding.
  virtual void determineIfTransferIsChunked(const char* body, unsigned long length);

  void startTransaction(Transaction transaction, const char* url, const char* headers,
                        const vantrel::kro::gen::MultiString& data, unsigned length,
                        const vantrel::kro::gen::CFilePath& in, const vantrel::kro::gen::CFilePath& out);
  void doTransaction(Transaction transaction, const char* url, const char* headers,
                     const vantrel::kro::gen::MultiString& data, unsigned length,
                     const vantrel::kro::gen::CFilePath& in, const vantrel::kro::gen::CFilePath& out);
  void doTransaction(const TransParams& params);
  void redoTransaction();
  void parseStatusLine(const char* data, int length, int* pos);
  void parseHeaders(const char* data, int length, int* pos);
  void setResponseHeaders(const char* headers);
  // The proxies to try for the URL, in order; "" is a direct attempt and an
  // empty list means one direct attempt.
  std::vector<std::string> getProxiesForURL(const char* url);

  // Milliseconds blockTillDone sleeps between pump rounds.
  static const int msecsToSleep;
  // Kept for hosts that read it; the component does not.
  static const unsigned long sixtiethsOfASecToSleep;
  // The auto-config script held process-wide and the URL it came from.
  static std::string proxyScriptURL;
  static std::string proxyScript;
  static bool proxyScriptSpecifiedByUser;
  // Set while one lookup runs the auto-config step.
  static bool loadingProxyScript;

 private:
  friend struct HttpImplInternals;

  TransParams transParams_;
  int redoCount_ = 0;
  std::string transientHeaders_;
  std::string persistentHeaders_;
  std::string allRequestHeaders_;
  std::string statusLine_;
  std::string rawHeaders_;
  std::map<std::string, std::string> headerMap_;
  int64_t cachedContentLength_ = 0;
  std::string chunkLine_;
  AuthenticationCallback authenticationCallback_ = nullptr;
  InterviewCallback interviewCallback_ = nullptr;
  void* authenticationUserData_ = nullptr;
  int authenticationRetryCount_ = -1;
  std::string realmExtension_;
  bool chunked_ = false;
  int chunkState_ = 1;
  uint64_t chunkSize_ = 0;
  uint64_t chunkReceived_ = 0;
  Callback hostCallback_ = nullptr;
  void* hostUserData_ = nullptr;
  // Where the response parser stands in the current response (made on the
  // first transaction; shared_ptr, so that this header needs no definition).
  std::shared_ptr<ResponseProgress> progress_;
};

}  // namespace Vexlink
}  // namespace vantrel
