// The stream contract. A stream is a record whose first member is an
// HTStream (pointing at its class); concrete streams put it first so that a
// pointer to one is a pointer to the other:
//   struct MyStream { HTStream base; HTStream* target; ... };
// Results: 0 done, -1 error, 200 the whole object is done, -901 would block
// (try again with the same data), -903 pause, 901 closed.
#pragma once

#include "engine/HTUtils.h"

struct HTStreamClass {
  const char* name;  // constant text; code may compare it to recognise a class
  int (*flush)(HTStream* me);
  // Ends normally: frees the target (unless not owned), then itself. A -901
  // from the target is returned and the stream kept, to be freed again later.
  int (*_free)(HTStream* me);
  // Ends after a failure: aborts the target, frees itself; -1 as a rule.
  int (*abort)(HTStream* me, HTList* errorlist);
  int (*put_character)(HTStream* me, char c);
  int (*put_string)(HTStream* me, const char* s);
  int (*put_block)(HTStream* me, const char* b, int length);
};

struct HTStream {
  const HTStreamClass* isa;
};

// Output transport streams (HTOutputStream, the same record as HTStream) have
// a class that starts with an HTStreamClass and adds close.
struct HTOutputStreamClass {
  HTStreamClass base;
  int (*close)(HTOutputStream* me);
};

// Input transport streams pull bytes from a channel into the read stream of
// the net at the head of the host's pipeline.
struct HTInputStreamClass {
  const char* name;
  int (*flush)(HTInputStream* me);
  int (*_free)(HTInputStream* me);
  int (*abort)(HTInputStream* me, HTList* errorlist);
  int (*read)(HTInputStream* me);
  int (*close)(HTInputStream* me);
  int (*consumed)(HTInputStream* me, size_t bytes);
};

struct HTInputStream {
  const HTInputStreamClass* isa;
};

// The class of an output transport stream.
inline const HTOutputStreamClass* HTOutputStream_class(HTOutputStream* me) {
  return reinterpret_cast<const HTOutputStreamClass*>(me->isa);
}
