// The answers vexlink gives to authentication challenges: the -u user for the
// server, the --proxy-user user for a proxy, handed to the component's default
// authentication callback through the interview callback.
#pragma once

#include <optional>

#include "tools/vexlink/Options.h"

namespace vexlink_cli {

class Credentials {
 public:
  Credentials(std::optional<UserPassword> server, std::optional<UserPassword> proxy);
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;

  bool any() const { return server_.has_value() || proxy_.has_value(); }

  // Called before each transaction starts: each user is offered once per
  // transaction, so a second challenge of the same kind means a refusal.
  void newTransaction();

  // The interview callback handed to the component, with this object as its
  // user data: the proxy user when isProxy is set, else the server user;
  // false when there is none or it was offered already in this transaction.
  static char interview(const char* server, const char* realm, char** user, unsigned* userLength, char** password,
                        unsigned* passwordLength, unsigned retry, unsigned isProxy, void* userData);

 private:
  char answer(char** user, unsigned* userLength, char** password, unsigned* passwordLength, bool forProxy);

  std::optional<UserPassword> server_;
  std::optional<UserPassword> proxy_;
  bool serverOffered_ = false;
  bool proxyOffered_ = false;
};

}  // namespace vexlink_cli
