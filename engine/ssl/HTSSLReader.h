// The SSL reader: the socket reader's contract over SSL_read, delivering no
// byte from a connection whose certificate check has not passed.
#pragma once

#include "engine/HTReader.h"

struct HTSSLReader {
  HTSocketReader reader;  // class "SocketReader"
  HTSSL* htssl;
};

// ("HTSSLReader_new").
HTInputStream* HTSSLReader_new(HTHost* host, HTChannel* channel, void* param, int mode);
int HTSSLReader_read(HTInputStream* me);
