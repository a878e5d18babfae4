// The SSL writer: completes the handshake and the certificate check before
// the first byte, then writes with SSL_write, keeping a resume offset while
// the connection must wait. A 1,024-byte buffered writer stands in front of it.
#pragma once

#include "engine/HTWriter.h"

struct HTSSLWriter {
  HTSocketWriter writer;  // class "SocketWriter"
  HTSSL* htssl;
};

// A BufferedSocketWriter of 1,024 bytes over a new SSL writer; null for a
// null host or channel or a channel with an output stream ("HTSSLWriter_new").
HTOutputStream* HTSSLWriter_new(HTHost* host, HTChannel* channel, void* param, int mode);
int HTSSLWriter_write(HTOutputStream* me, const char* buf, int len);
