// Runs every URL of the command line on one Http object, in order, so that a
// connection the server keeps open is used again, and reports each outcome.
#include "tools/vexlink/Run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tools/vexlink/AuthenticationHook.h"
#include "tools/vexlink/CertificatePolicy.h"
#include "tools/vexlink/ComponentSession.h"
#include "tools/vexlink/Credentials.h"
#include "tools/vexlink/ExitStatus.h"
#include "tools/vexlink/IdleBackoff.h"
#include "tools/vexlink/LocalFiles.h"
#include "tools/vexlink/OutputTarget.h"
#include "tools/vexlink/ProgressBar.h"
#include "tools/vexlink/RequestBody.h"
#include "tools/vexlink/ResponseOutput.h"
#include "tools/vexlink/ServerText.h"
#include "tools/vexlink/TraceEcho.h"
#include "tools/vexlink/Transfer.h"
#include "tools/vexlink/UrlDisplay.h"

namespace vexlink_cli {

namespace {

using vantrel::Vexlink::Http;

// A transaction that outlives -m ends as one whose server went silent does.
constexpr vantrel::Vexlink::ComponentError kTimedOut = vantrel::Vexlink::kStoppedResponding;

// For failures that stop the whole run before any transaction. Unlike Runner::tell, it prints even
// with -s.
void say(const std::string& message) { std::fprintf(stderr, "vexlink: %s\n", message.c_str()); }

// Checks the files named by the options before anything is sent.
bool checkLocalFiles(const Options& options, std::string* error) {
  for (std::size_t i = 0; i < options.outputFiles.size(); ++i) {
    const std::string file = options.outputFileFor(i);
    // The component replaces an existing output file by deleting it, and
    // deleting a folder would take everything in it.
    if (!file.empty() && isDirectory(file)) {
      *error = "option -o: '" + file + "' is a folder";
      return false;
    }
  }
  if (options.caCertFile && access(options.caCertFile->c_str(), R_OK) != 0) {
    *error = "option --cacert: cannot read '" + *options.caCertFile + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// The component's TLS set-up loads its trust roots from the default paths,
// which SSL_CERT_FILE names; it must be set before the first connection.
void trustCaFile(const Options& options) {
  // The final 1 replaces a value already in the environment. Without --cacert that value is left
  // as it is.
  if (options.caCertFile) setenv("SSL_CERT_FILE", absolutePath(*options.caCertFile).c_str(), 1);
}

class Runner {
 public:
  Runner(const Options& options, Http& http)
      : options_(options),
        http_(http),
        trace_(http, options.traceLevel),
        credentials_(options.serverUser, options.proxyUser),
        certificates_(options.insecure, options.traceLevel > kQuietTraceLevel),
        progress_(!options.silent && options.traceLevel == kQuietTraceLevel),
        transfer_(http, trace_, progress_) {}

  void configure() {
    if (const std::optional<long> seconds = options_.componentTimeoutSeconds()) http_.setTimeout(*seconds);
    if (options_.proxy) http_.setProxy(options_.proxy->c_str());
    if (options_.noProxy) http_.disableProxies();
    if (credentials_.any()) installAuthentication(http_, credentials_);
    certificates_.install();
    progress_.installOn(http_);
    trace_.copyNew();
  }

  // A failed URL does not stop the later ones. Only the first status other than success is kept,
  // so success, failure, success returns the failure.
  int runAll(const RequestBody& body) {
    int exitStatus = kExitSuccess;
    for (std::size_t i = 0; i < options_.urls.size(); ++i) {
      const int status = runOne(i, body);
      if (exitStatus == kExitSuccess) exitStatus = status;
    }
    return exitStatus;
  }

 private:
  int runOne(std::size_t index, const RequestBody& body) {
    TransactionRequest request;
    request.method = options_.effectiveMethod();
    request.url = options_.urls[index];
    request.headers = options_.requestHeaders();
    request.body = options_.hasBody() ? &body : nullptr;
    request.limitSeconds = options_.transactionLimitSeconds();

    OutputPlan plan;
    plan.printHeaders = options_.includeHeaders || options_.headOnly;
    plan.printBody = request.method != Http::HEAD;
    plan.failOnHttpError = options_.failOnHttpError;
    plan.challengesMayBeAnswered = credentials_.any();
    const std::string file = options_.outputFileFor(index);
    std::optional<OutputTarget> target;
    if (!file.empty()) target.emplace(absolutePath(file));
    plan.file = target ? target->writePath() : std::string();
    plan.componentWritesFile = target && target->replaceable() && request.method == Http::GET;
    plan.openWhenBodyStarts = target && !target->replaceable();
    // The component's download puts its file in place itself, once whole.
    if (plan.componentWritesFile) request.downloadFile = target->path();
    request.bodyToTerminal = plan.file.empty() && plan.printBody && isatty(STDOUT_FILENO) == 1;

    ResponseOutput output(plan);
    std::string error;
    if (!output.open(&error)) {
      tell("vexlink: " + error);
      return kExitFailure;
    }
    credentials_.newTransaction();
    certificates_.forgetRefusal();
    const Transfer::Outcome outcome = transfer_.run(request, output);
    int status = report(request.url, outcome, output);
    // A body that could not be written whole is no download either.
    const bool keep = keepsOutputFile(outcome) && output.writeError().empty();
    if (target && !target->settle(keep, &error)) {
      tell("vexlink: " + error);
      if (status == kExitSuccess) status = kExitFailure;
    }
    if (target && !keep && !(outcome == Transfer::Outcome::Completed && refusedByFail())) tellDownloadFailed(*target);
    return status;
  }

  // A response came that -f refuses: that is said already, and it leaves no
  // file as -f promises.
  bool refusedByFail() {
    const int code = http_.getResponseCode();
    return options_.failOnHttpError && isHttpStatus(code) && code >= kFirstFailingHttpStatus;
  }

  // The transaction failed: no body was put in place.
  void tellDownloadFailed(const OutputTarget& target) {
    std::string what;
    if (!target.replaceable()) {
      what = "what arrived was written through it";
    } else if (target.existed()) {
      what = "the file there is left as it was";
    } else {
      what = "no file was made";
    }
    tell("vexlink: the download to '" + target.path() + "' failed; " + what);
  }

  // Whether the -o file of a finished transaction stays: a response came and
  // -f does not refuse it.
  bool keepsOutputFile(Transfer::Outcome outcome) {
    // A transaction stopped at -m has a response cut short.
    if (outcome != Transfer::Outcome::Completed) return false;
    const int code = http_.getResponseCode();
    return isHttpStatus(code) && !(options_.failOnHttpError && code >= kFirstFailingHttpStatus);
  }

  // What went wrong with one transaction goes to standard error unless -s.
  void tell(const std::string& message) {
    if (!options_.silent) std::fprintf(stderr, "%s\n", message.c_str());
  }

  int report(const std::string& requestUrl, Transfer::Outcome outcome, const ResponseOutput& output) {
    const std::string url = withoutUserInformation(requestUrl);
    if (outcome == Transfer::Outcome::NotStarted) {
      tell("vexlink: " + url + ": the component did not start the transaction");
      return kExitFailure;
    }
    if (outcome == Transfer::Outcome::PumpFailed) {
      tell("vexlink: " + url + ": the component's pump failed (-v shows its trace)");
      return kExitFailure;
    }
    int status;
    if (outcome == Transfer::Outcome::TimedOut) {
      tell(componentErrorMessage(kTimedOut.code, kTimedOut.text, requestUrl));
      status = exitStatusFor(kTimedOut.code, options_.failOnHttpError);
    } else {
      status = reportResponse(requestUrl);
    }
    if (!output.writeError().empty()) {
      tell("vexlink: " + output.writeError());
      if (status == kExitSuccess) status = kExitFailure;
    }
    return status;
  }

  // The exit status of a transaction that completed, and what it says.
  int reportResponse(const std::string& requestUrl) {
    const std::string url = withoutUserInformation(requestUrl);
    const int code = http_.getResponseCode();
    const int status = exitStatusFor(code, options_.failOnHttpError);
    if (isComponentError(code)) {
      tell(componentErrorMessage(code, http_.getResponseString(), requestUrl));
      if (!certificates_.refusedSubject().empty()) {
        tell("vexlink: the certificate chain of " + certificates_.refusedSubject() +
             " failed verification; -k accepts such a chain");
      }
    } else if (!isHttpStatus(code)) {
      tell("vexlink: " + url + ": the transaction ended without a response (code " + std::to_string(code) + ")");
    } else if (status == kExitHttpError) {
      tell("vexlink: " + url + ": the server answered " + std::to_string(code) + " " +
           printableServerText(http_.getResponseString()));
    }
    return status;
  }

  const Options& options_;
  Http& http_;
  TraceEcho trace_;
  Credentials credentials_;
  CertificatePolicy certificates_;
  ProgressBar progress_;
  Transfer transfer_;
};

}  // namespace

int runTransfers(const Options& options) {
  std::string error;
  RequestBody body;
  if (!checkLocalFiles(options, &error) || !loadRequestBody(options, &body, &error)) {
    say(error);
    return kExitUsage;
  }
  trustCaFile(options);
  IdleBackoff::preciseSleeps();

  ComponentSession session;
  if (!session.ready()) {
    say("the HTTP component could not be initialised");
    return kExitFailure;
  }
  Runner runner(options, session.http());
  runner.configure();
  return runner.runAll(body);
}

}  // namespace vexlink_cli
