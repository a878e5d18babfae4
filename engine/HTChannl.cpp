// Channels: one socket (or file) with the transport's input and output
// streams, in a table of 67 buckets by socket number. A channel closes its
// socket exactly once, and only here, so no descriptor is closed twice.
#include "engine/HTChannl.h"

#include "engine/HTEvent.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "platform/Sockets.h"

namespace {

// Ties a socket or file to a pair of transport streams and hands callers two wrapper streams
// embedded in the channel, which forward each call to whatever transport stream is set at that
// moment. A channel enters the table when it is made and leaves it for good in freeChannel, which
// then closes the streams, the socket and the file in that order. HTChannel_delete ends one use:
// it passes the status to the streams, then lowers the semaphore or frees the channel.
// HTChannel_deleteAll frees channels whatever their semaphores say.
HTList** gChannels = nullptr;  // HT_CHANNEL_HASH_SIZE buckets
// Raised in HTChannel_new and lowered in freeChannel, so it also counts channels whose socket is
// already closed.
int gChannelCount = 0;

// Socket 70 goes to bucket 70 % 67 = 3. Negative numbers, such as INVSOC, share bucket 0, which
// keeps the index in range.
int bucketOf(SOCKET sockfd) { return sockfd >= 0 ? sockfd % HT_CHANNEL_HASH_SIZE : 0; }

HTChannel* channelOfInput(HTInputStream* me) { return reinterpret_cast<HTChannelInput*>(me)->channel; }

HTChannel* channelOfOutput(HTOutputStream* me) { return reinterpret_cast<HTChannelOutput*>(me)->channel; }

// The input wrapper: every operation goes to the channel's input stream.

HTInputStream* inputOf(HTInputStream* me) { return channelOfInput(me)->input; }

int inFlush(HTInputStream* me) {
  HTInputStream* in = inputOf(me);
  return in ? in->isa->flush(in) : HT_ERROR;
}

int inFree(HTInputStream* me) {
  HTInputStream* in = inputOf(me);
  return in ? in->isa->_free(in) : HT_ERROR;
}

int inAbort(HTInputStream* me, HTList* errors) {
  HTInputStream* in = inputOf(me);
  return in ? in->isa->abort(in, errors) : HT_ERROR;
}

int inRead(HTInputStream* me) {
  HTInputStream* in = inputOf(me);
  return in ? in->isa->read(in) : HT_ERROR;
}

int inClose(HTInputStream* me) {
  HTInputStream* in = inputOf(me);
  if (!in) return HT_ERROR;
  int status = in->isa->close(in);
  // The slot is cleared once the stream is closed, so later calls through the wrapper return
  // HT_ERROR instead of reaching it.
  channelOfInput(me)->input = nullptr;
  return status;
}

int inConsumed(HTInputStream* me, size_t bytes) {
  HTInputStream* in = inputOf(me);
  return in ? in->isa->consumed(in, bytes) : HT_ERROR;
}

const HTInputStreamClass kChannelInputClass = {"ChannelInput", inFlush, inFree, inAbort, inRead, inClose, inConsumed};

// The output wrapper: every operation goes to the channel's output stream.

HTOutputStream* outputOf(HTStream* me) { return channelOfOutput(me)->output; }

int outFlush(HTStream* me) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->flush(out) : HT_ERROR;
}

int outFree(HTStream* me) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->_free(out) : HT_ERROR;
}

int outAbort(HTStream* me, HTList* errors) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->abort(out, errors) : HT_ERROR;
}

int outPutCharacter(HTStream* me, char c) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->put_character(out, c) : HT_ERROR;
}

int outPutString(HTStream* me, const char* s) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->put_string(out, s) : HT_ERROR;
}

int outPutBlock(HTStream* me, const char* b, int length) {
  HTOutputStream* out = outputOf(me);
  return out ? out->isa->put_block(out, b, length) : HT_ERROR;
}

int outClose(HTOutputStream* me) {
  HTOutputStream* out = outputOf(me);
  if (!out) return HT_ERROR;
  // close is not part of the base stream class, so it is fetched through HTOutputStream_class.
  int status = HTOutputStream_class(out)->close(out);
  channelOfOutput(me)->output = nullptr;
  return status;
}

const HTOutputStreamClass kChannelOutputClass = {
    {"ChannelOutput", outFlush, outFree, outAbort, outPutCharacter, outPutString, outPutBlock}, outClose};

void tableAdd(HTChannel* channel) {
  if (!gChannels) {
    gChannels = static_cast<HTList**>(HTMemory_calloc(HT_CHANNEL_HASH_SIZE, sizeof(HTList*)));
    if (!gChannels) HT_OUTOFMEM("HTChannel_new");
  }
  // The bucket is remembered because sockfd may change while the channel is in the table:
  // HTChannel_closeSocket sets it to INVSOC, and tableRemove must still find the old bucket.
  channel->hash = bucketOf(channel->sockfd);
  if (!gChannels[channel->hash]) gChannels[channel->hash] = HTList_new();
  HTList_addObject(gChannels[channel->hash], channel);
}

void tableRemove(HTChannel* channel) {
  if (gChannels) HTList_removeObject(gChannels[channel->hash], channel);
}

// The transport streams' own close frees them (and what they hold).
void closeTransportStreams(HTChannel* channel) {
  if (HTInputStream* in = channel->input) {
    // Cleared before the close, so a wrapper call made during it finds no stream and gets
    // HT_ERROR.
    channel->input = nullptr;
    in->isa->close(in);
  }
  if (HTOutputStream* out = channel->output) {
    channel->output = nullptr;
    HTOutputStream_class(out)->close(out);
  }
}

void freeChannel(HTChannel* channel) {
  tableRemove(channel);
  closeTransportStreams(channel);
  // Does nothing when the socket was closed earlier, as sockfd is then INVSOC.
  HTChannel_closeSocket(channel);
  if (channel->fp) {
    fclose(channel->fp);
    channel->fp = nullptr;
  }
  gChannelCount--;
  HTMemory_free(channel);
}

}  // namespace

// The semaphore starts at 1. With no other changes to it, the first HTChannel_delete lowers it to
// 0 and returns 0, and the second frees the channel and returns 1.
HTChannel* HTChannel_new(SOCKET sockfd, FILE* fp, int active) {
  HTChannel* channel = static_cast<HTChannel*>(HTMemory_calloc(1, sizeof(HTChannel)));
  if (!channel) HT_OUTOFMEM("HTChannel_new");
  channel->sockfd = sockfd;
  channel->fp = fp;
  channel->active = active;
  channel->semaphore = 1;
  channel->channelIn.base.isa = &kChannelInputClass;
  channel->channelIn.channel = channel;
  channel->channelOut.base.isa = &kChannelOutputClass.base;
  channel->channelOut.channel = channel;
  tableAdd(channel);
  gChannelCount++;
  return channel;
}

int HTChannel_delete(HTChannel* channel, int status) {
  if (!channel) return 0;
  // The streams get the status even when the channel survives this call; HT_IGNORE leaves them
  // alone.
  HTChannel_deleteInput(channel, status);
  HTChannel_deleteOutput(channel, status);
  if (channel->semaphore <= 0) {
    // Also a channel that has neither socket nor file any more: it would
    // otherwise stay in the table for good.
    freeChannel(channel);
    return 1;
  }
  channel->semaphore--;
  return 0;
}

int HTChannel_deleteAll() {
  if (!gChannels) return 0;
  for (int i = 0; i < HT_CHANNEL_HASH_SIZE; i++) {
    HTChannel* channel;
    while ((channel = static_cast<HTChannel*>(HTList_firstObject(gChannels[i])))) freeChannel(channel);
    HTList_delete(gChannels[i]);
  }
  HTMemory_free(gChannels);
  gChannels = nullptr;
  return 1;
}

// Ends the stream's work but leaves channel->input set. Closing it is left to inClose or
// closeTransportStreams.
int HTChannel_deleteInput(HTChannel* channel, int status) {
  if (!channel || !channel->input || status == HT_IGNORE) return 0;
  HTInputStream* in = channel->input;
  if (status == HT_INTERRUPTED || status == HT_TIMEOUT)
    in->isa->abort(in, nullptr);
  else
    in->isa->_free(in);
  return 1;
}

int HTChannel_deleteOutput(HTChannel* channel, int status) {
  if (!channel || !channel->output || status == HT_IGNORE) return 0;
  HTOutputStream* out = channel->output;
  if (status == HT_INTERRUPTED || status == HT_TIMEOUT)
    out->isa->abort(out, nullptr);
  else
    out->isa->_free(out);
  return 1;
}

int HTChannel_closeSocket(HTChannel* channel) {
  if (!channel || channel->sockfd == INVSOC) return 0;
  SOCKET s = channel->sockfd;
  // The field is cleared before the teardown, so a second call returns 0 and the descriptor is
  // closed and counted down once.
  channel->sockfd = INVSOC;
  // No registration may outlive the descriptor: the number is reused at once.
  HTEvent_unregister(s, HTEvent_READ);
  HTEvent_unregister(s, HTEvent_WRITE);
  HTEvent_unregister(s, HTEvent_OOB);
  platform::socketClose(s);
  HTNet_decreaseSocket();
  return 1;
}

SOCKET HTChannel_socket(HTChannel* channel) { return channel ? channel->sockfd : INVSOC; }

int HTChannel_setSocket(HTChannel* channel, SOCKET sockfd) {
  if (!channel) return 0;
  // Removal comes first because tableAdd overwrites the remembered bucket. Going from socket 5 to
  // 70 moves the channel from bucket 5 to bucket 3. The previous socket is not closed here.
  tableRemove(channel);
  channel->sockfd = sockfd;
  tableAdd(channel);
  return 1;
}

FILE* HTChannel_file(HTChannel* channel) { return channel ? channel->fp : nullptr; }

int HTChannel_setInput(HTChannel* channel, HTInputStream* input) {
  if (!channel) return 0;
  // Only the pointer changes; a stream set before is neither closed nor freed.
  channel->input = input;
  return 1;
}

int HTChannel_setOutput(HTChannel* channel, HTOutputStream* output) {
  if (!channel) return 0;
  channel->output = output;
  return 1;
}

HTInputStream* HTChannel_input(HTChannel* channel) { return channel ? &channel->channelIn.base : nullptr; }

HTOutputStream* HTChannel_output(HTChannel* channel) { return channel ? &channel->channelOut.base : nullptr; }

HTInputStream* HTChannel_getChannelIStream(HTChannel* channel) { return channel ? channel->input : nullptr; }

HTOutputStream* HTChannel_getChannelOStream(HTChannel* channel) { return channel ? channel->output : nullptr; }

int HTChannel_setHost(HTChannel* channel, HTHost* host) {
  if (!channel) return 0;
  channel->host = host;
  return 1;
}

HTHost* HTChannel_host(HTChannel* channel) { return channel ? channel->host : nullptr; }

int HTChannel_setSSL(HTChannel* channel, HTSSL* ssl) {
  if (!channel) return 0;
  channel->ssl = ssl;
  return 1;
}

HTSSL* HTChannel_ssl(HTChannel* channel) { return channel ? channel->ssl : nullptr; }

void HTChannel_upSemaphore(HTChannel* channel) {
  if (channel) channel->semaphore++;
}

void HTChannel_downSemaphore(HTChannel* channel) {
  // Stops at 0 and does not free the channel; that takes a later HTChannel_delete, which finds 0
  // and frees it.
  if (channel && channel->semaphore > 0) channel->semaphore--;
}

void HTChannel_setSemaphore(HTChannel* channel, int semaphore) {
  // Negative values are stored as 0, keeping the semaphore from going below zero.
  if (channel) channel->semaphore = semaphore > 0 ? semaphore : 0;
}

int HTChannel_semaphore(HTChannel* channel) { return channel ? channel->semaphore : 0; }

int HTChannel_count() { return gChannelCount; }
