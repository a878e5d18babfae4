// The socket reader of the "buffered_tcp" transport: pulls up to 32,768
// bytes per READ event from the channel's socket into the read stream of the
// net at the head of the host's pipeline.
#pragma once

#include "engine/HTStream.h"

constexpr int HT_READ_BUFFER_SIZE = 32768;

struct HTSocketReader {
  HTInputStream base;  // class "SocketReader"
  HTChannel* ch;
  HTHost* host;
  char* read;  // next byte to hand on
  char* data;  // end of the bytes read
  int b_read;  // bytes not yet handed on
  char buffer[HT_READ_BUFFER_SIZE];
};

// The channel's input stream when it has one, else a new SocketReader; null
// for a null host or channel ("HTReader_new").
HTInputStream* HTReader_new(HTHost* host, HTChannel* channel, void* param, int mode);
// The reader's read operation.
int HTSocketReader_read(HTInputStream* me);
// Hands the bytes not yet handed on to the net's read stream (step shared with
// the SSL reader): 0 when all were taken (the buffer is then empty); -901 and
// -903 unregister READ and keep the bytes the stream did not report as
// consumed; any other result is returned unchanged; -1 without a read stream.
int HTSocketReader_pushPending(HTSocketReader* me, HTNet* net);

// The reader's other operations, shared with the SSL reader.
int HTReader_flush(HTInputStream* me);
int HTReader_free(HTInputStream* me);
int HTReader_abort(HTInputStream* me, HTList* errorlist);
int HTReader_close(HTInputStream* me);
int HTReader_consumed(HTInputStream* me, size_t bytes);
