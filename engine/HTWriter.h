// The plain socket writer: sends blocks with send (never raising SIGPIPE),
// keeping a resume offset when the socket would block part-way.
#pragma once

#include "engine/HTStream.h"

struct HTSocketWriter {
  HTOutputStream base;  // class "SocketWriter"
  HTHost* host;
  HTChannel* ch;
  int offset;  // bytes of the current block already sent before a would-block
};

// The channel's output stream when it has one, else a new SocketWriter
// ("HTWriter_new").
HTOutputStream* HTWriter_new(HTHost* host, HTChannel* channel, void* param, int mode);
// The writer's put_block.
int HTSocketWriter_write(HTOutputStream* me, const char* buf, int len);
