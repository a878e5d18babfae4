// The tee: a stream that applies every operation to two streams in turn and
// combines their results, so one response can feed two consumers.
#include "engine/HTMemory.h"
#include "engine/HTStrmLib.h"

namespace {

struct Tee {
  HTStream base;
  HTStream* s1;
  HTStream* s2;
  HTComparison* resolver;
};

Tee* self(HTStream* me) { return reinterpret_cast<Tee*>(me); }

// A failure of the first branch wins; then a failure of the second, or its
// answer when the first merely said "done"; else the first branch's answer.
int defaultResolver(int result1, int result2) {
  if (result1 < 0) return result1;
  if (result2 < 0 || result1 == 0) return result2;
  return result1;
}

int teePutBlock(HTStream* stream, const char* b, int length) {
  Tee* me = self(stream);
  int r1 = me->s1->isa->put_block(me->s1, b, length);
  int r2 = me->s2->isa->put_block(me->s2, b, length);
  return me->resolver(r1, r2);
}
int teePutCharacter(HTStream* stream, char c) {
  Tee* me = self(stream);
  int r1 = me->s1->isa->put_character(me->s1, c);
  int r2 = me->s2->isa->put_character(me->s2, c);
  return me->resolver(r1, r2);
}
int teePutString(HTStream* stream, const char* s) {
  Tee* me = self(stream);
  int r1 = me->s1->isa->put_string(me->s1, s);
  int r2 = me->s2->isa->put_string(me->s2, s);
  return me->resolver(r1, r2);
}
int teeFlush(HTStream* stream) {
  Tee* me = self(stream);
  int r1 = me->s1->isa->flush(me->s1);
  int r2 = me->s2->isa->flush(me->s2);
  return me->resolver(r1, r2);
}
int teeFree(HTStream* stream) {
  Tee* me = self(stream);
  int r1 = me->s1->isa->_free(me->s1);
  int r2 = me->s2->isa->_free(me->s2);
  int result = me->resolver(r1, r2);
  HTMemory_free(me);
  return result;
}
int teeAbort(HTStream* stream, HTList* errors) {
  Tee* me = self(stream);
  me->s1->isa->abort(me->s1, errors);
  me->s2->isa->abort(me->s2, errors);
  HTMemory_free(me);
  return HT_ERROR;
}

const HTStreamClass kTeeClass = {"Tee", teeFlush, teeFree, teeAbort, teePutCharacter, teePutString, teePutBlock};

}  // namespace

HTStream* HTTee(HTStream* s1, HTStream* s2, HTComparison* resolver) {
  Tee* me = static_cast<Tee*>(HTMemory_calloc(1, sizeof(Tee)));
  if (!me) HT_OUTOFMEM("HTTee");
  me->base.isa = &kTeeClass;
  me->s1 = s1 ? s1 : HTBlackHole();
  me->s2 = s2 ? s2 : HTBlackHole();
  me->resolver = resolver ? resolver : defaultResolver;
  return &me->base;
}
