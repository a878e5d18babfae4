// Channels: one socket (or file) with the transport's input and output
// streams, shared by the nets of a host while its semaphore counts users.
// Channels live in a table of 67 buckets by socket number.
#pragma once

#include <cstdio>

#include "engine/HTStream.h"

// The channel's own wrappers around its transport streams.
struct HTChannelInput {
  HTInputStream base;  // class "ChannelInput"
  HTChannel* channel;
};

struct HTChannelOutput {
  HTOutputStream base;  // class "ChannelOutput"
  HTChannel* channel;
};

struct HTChannel {
  SOCKET sockfd;           // -1 none
  FILE* fp;                // or null
  HTInputStream* input;    // the transport's input stream
  HTOutputStream* output;  // the transport's output stream
  HTChannelInput channelIn;
  HTChannelOutput channelOut;
  int active;     // 1 for client connections
  int semaphore;  // users of the channel [1], never negative
  HTHost* host;   // the host that keeps it persistent, or null
  HTSSL* ssl;     // the SSL transport's record of this connection
  int hash;       // the bucket it sits in (its socket number when added)
};

constexpr int HT_CHANNEL_HASH_SIZE = 67;

HTChannel* HTChannel_new(SOCKET sockfd, FILE* fp, int active);  // "HTChannel_new"
// Deletes the streams with the status; frees the channel (closing socket and
// file) when its semaphore is 0 or less, else lowers the semaphore. 1 when freed.
int HTChannel_delete(HTChannel* channel, int status);
int HTChannel_deleteAll();
// Status 900: nothing; -902/-905: abort; else _free. 1 when a stream was there.
int HTChannel_deleteInput(HTChannel* channel, int status);
int HTChannel_deleteOutput(HTChannel* channel, int status);
// Closes the channel's socket once: close, HTNet_decreaseSocket, socket -1.
int HTChannel_closeSocket(HTChannel* channel);

SOCKET HTChannel_socket(HTChannel* channel);  // -1 for null
int HTChannel_setSocket(HTChannel* channel, SOCKET sockfd);
FILE* HTChannel_file(HTChannel* channel);
int HTChannel_setInput(HTChannel* channel, HTInputStream* input);
int HTChannel_setOutput(HTChannel* channel, HTOutputStream* output);
// The wrappers.
HTInputStream* HTChannel_input(HTChannel* channel);
HTOutputStream* HTChannel_output(HTChannel* channel);
// The transport streams themselves.
HTInputStream* HTChannel_getChannelIStream(HTChannel* channel);
HTOutputStream* HTChannel_getChannelOStream(HTChannel* channel);
int HTChannel_setHost(HTChannel* channel, HTHost* host);
HTHost* HTChannel_host(HTChannel* channel);
int HTChannel_setSSL(HTChannel* channel, HTSSL* ssl);
HTSSL* HTChannel_ssl(HTChannel* channel);
void HTChannel_upSemaphore(HTChannel* channel);
void HTChannel_downSemaphore(HTChannel* channel);
void HTChannel_setSemaphore(HTChannel* channel, int semaphore);
int HTChannel_semaphore(HTChannel* channel);
// Number of live channel records.
int HTChannel_count();
