// The buffered socket writer: collects header pieces and body blocks and
// writes them to its target (the socket or SSL writer) in large blocks, with
// a flush delay chosen by the host.
#pragma once

#include "engine/HTStream.h"

constexpr int HT_MAX_BUFFERED_BYTES = 32768;  // largest put_block and buffer growth limit

struct HTBufferedSocketWriter {
  HTOutputStream base;  // class "BufferedSocketWriter"
  HTOutputStream* target;
  HTHost* host;
  int allocated;           // buffer size
  int growth;              // growth step (the initial size)
  int expansion;           // growth factor, doubling at every growth
  char* read;              // write pointer
  char* data;              // buffer start
  uint32_t lastFlushTime;  // tick count of the last write to the target
  HTTimer* timer;          // delayed-flush timer or null
};

// A writer without target; size <= 0 means the socket's send-buffer size
// (1,024 when that is 0). Null for a null host or channel or a channel that
// already has an output stream ("HTBufferWriter_new").
HTBufferedSocketWriter* HTBufferWriter_new(int size, HTHost* host, HTChannel* channel);
// Transport constructor: a writer of size mode over HTWriter_new.
HTOutputStream* HTBufferedSocketWriter_new(HTHost* host, HTChannel* channel, void* param, int mode);
// A writer of the given size in front of the given target; null for a null target.
HTOutputStream* HTBufferedSocketWriter_newTarget(HTHost* host, HTChannel* channel, void* param, int size,
                                                 HTOutputStream* target);
int HTBufferWriter_flush(HTOutputStream* me);
// The delayed-flush timer's callback: writes at once and deletes the timer.
int HTBufferWriter_timer(HTTimer* timer, void* param, HTEventType type);
