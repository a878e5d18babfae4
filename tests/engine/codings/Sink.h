// A stream that keeps what it is given and can refuse puts, for the coding tests.
#pragma once

#include <cstring>
#include <string>

#include "engine/HTStream.h"

namespace codingtest {

struct Sink {
  HTStream base;
  std::string data;
  int refuseNext = 0;   // refuse this many puts with -901 ...
  int acceptFirst = 0;  // ... after accepting this many
  int freed = 0;

  Sink();
};

inline int sinkPut(HTStream* me, const char* b, int l) {
  auto* s = reinterpret_cast<Sink*>(me);
  if (s->refuseNext > 0 && s->acceptFirst > 0) {
    --s->acceptFirst;
  } else if (s->refuseNext > 0) {
    --s->refuseNext;
    return HT_WOULD_BLOCK;
  }
  s->data.append(b, static_cast<size_t>(l));
  return HT_OK;
}
inline int sinkChar(HTStream* me, char c) { return sinkPut(me, &c, 1); }
inline int sinkString(HTStream* me, const char* s) { return sinkPut(me, s, static_cast<int>(strlen(s))); }
inline int sinkFlush(HTStream*) { return HT_OK; }
inline int sinkFree(HTStream* me) {
  ++reinterpret_cast<Sink*>(me)->freed;
  return HT_OK;
}
inline int sinkAbort(HTStream* me, HTList*) {
  ++reinterpret_cast<Sink*>(me)->freed;
  return HT_ERROR;
}
inline const HTStreamClass kSinkClass = {"Sink", sinkFlush, sinkFree, sinkAbort, sinkChar, sinkString, sinkPut};

inline Sink::Sink() : base{&kSinkClass} {}

inline int put(HTStream* s, const std::string& bytes) {
  return (*s->isa->put_block)(s, bytes.data(), static_cast<int>(bytes.size()));
}

// Deterministic bytes: text-like runs mixed with noise.
inline std::string sample(size_t size, unsigned seed) {
  std::string out;
  out.reserve(size);
  unsigned x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 3 == 0)
      out += "the quick brown fox jumps over the lazy dog\r\n";
    else
      out += static_cast<char>(x >> 24);
  }
  out.resize(size);
  return out;
}

}  // namespace codingtest
