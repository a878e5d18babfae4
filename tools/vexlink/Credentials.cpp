// The interview callback that hands the component the -u or --proxy-user
// credentials, and gives up once a challenge shows they were refused.
#include "tools/vexlink/Credentials.h"

namespace vexlink_cli {

Credentials::Credentials(std::optional<UserPassword> server, std::optional<UserPassword> proxy)
    : server_(std::move(server)), proxy_(std::move(proxy)) {}

void Credentials::newTransaction() {
  serverOffered_ = false;
  proxyOffered_ = false;
}

char Credentials::interview(const char*, const char*, char** user, unsigned* userLength, char** password,
                            unsigned* passwordLength, unsigned, unsigned isProxy, void* userData) {
  Credentials* self = static_cast<Credentials*>(userData);
  if (self == nullptr || user == nullptr || userLength == nullptr || password == nullptr || passwordLength == nullptr) {
    return 0;
  }
  return self->answer(user, userLength, password, passwordLength, isProxy != 0);
}

// The retry count the component passes grows with every challenge of either
// kind, so whether our answer was refused is told by having offered this
// kind's credentials already in this transaction.
char Credentials::answer(char** user, unsigned* userLength, char** password, unsigned* passwordLength, bool forProxy) {
  std::optional<UserPassword>& credentials = forProxy ? proxy_ : server_;
  bool& offered = forProxy ? proxyOffered_ : serverOffered_;
  if (!credentials || offered) return 0;
  offered = true;
  // The component copies the bytes and frees nothing: our strings stay ours.
  *user = credentials->user.data();
  *userLength = static_cast<unsigned>(credentials->user.size());
  *password = credentials->password.data();
  *passwordLength = static_cast<unsigned>(credentials->password.size());
  return 1;
}

}  // namespace vexlink_cli
