// What vexlink answers when a server's certificate chain fails verification:
// with -k it accepts the chain, otherwise it refuses it and remembers the
// certificate so that the error message can say why the connection failed.
// A certificate that names another host never reaches this question.
#pragma once

#include <string>

namespace vexlink_cli {

class CertificatePolicy {
 public:
  CertificatePolicy(bool acceptFailingChains, bool verbose);
  CertificatePolicy(const CertificatePolicy&) = delete;
  CertificatePolicy& operator=(const CertificatePolicy&) = delete;

  // Registers the process-wide certificate-error callback; call once, before
  // the first connection.
  void install();

  // The subject of the last chain refused in this run; "" when none.
  const std::string& refusedSubject() const { return refusedSubject_; }
  void forgetRefusal() { refusedSubject_.clear(); }

 private:
  bool acceptFailingChains_;
  bool verbose_;
  std::string refusedSubject_;
};

}  // namespace vexlink_cli
