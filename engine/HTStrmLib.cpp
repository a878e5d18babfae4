// The basic streams every chain can fall back on: the black hole that
// swallows everything, the error stream that refuses everything, and the
// wrapper that passes writes on but never frees what it wraps.
#include "engine/HTStrmLib.h"

#include <cstring>

#include "engine/HTMemory.h"

namespace {

// ---- Black hole: every operation succeeds, abort reports the failure.
int blackFlush(HTStream*) { return HT_OK; }
int blackFree(HTStream*) { return HT_OK; }
int blackAbort(HTStream*, HTList*) { return HT_ERROR; }
int blackPutCharacter(HTStream*, char) { return HT_OK; }
int blackPutString(HTStream*, const char*) { return HT_OK; }
int blackPutBlock(HTStream*, const char*, int) { return HT_OK; }

const HTStreamClass kBlackHoleClass = {"BlackHole",       blackFlush,     blackFree,    blackAbort,
                                       blackPutCharacter, blackPutString, blackPutBlock};
const HTStreamClass kBlackHoleConverterClass = {"BlackHoleConverter", blackFlush,     blackFree,    blackAbort,
                                                blackPutCharacter,    blackPutString, blackPutBlock};
HTStream gBlackHole = {&kBlackHoleClass};
HTStream gBlackHoleConverter = {&kBlackHoleConverterClass};

// ---- Error stream: every operation fails except ending it.
int errorFlush(HTStream*) { return HT_ERROR; }
int errorFree(HTStream*) { return HT_OK; }
int errorAbort(HTStream*, HTList*) { return HT_ERROR; }
int errorPutCharacter(HTStream*, char) { return HT_ERROR; }
int errorPutString(HTStream*, const char*) { return HT_ERROR; }
int errorPutBlock(HTStream*, const char*, int) { return HT_ERROR; }

const HTStreamClass kErrorClass = {"ErrorStream",     errorFlush,     errorFree,    errorAbort,
                                   errorPutCharacter, errorPutString, errorPutBlock};
HTStream gErrorStream = {&kErrorClass};

// ---- NoFreeStream: forwards writes; ending it frees neither it nor its target.
struct NoFreeStream {
  HTStream base;
  HTStream* target;
};

HTStream* targetOf(HTStream* me) { return reinterpret_cast<NoFreeStream*>(me)->target; }

int noFreePutBlock(HTStream* me, const char* b, int length) {
  HTStream* target = targetOf(me);
  return target->isa->put_block(target, b, length);
}
int noFreePutCharacter(HTStream* me, char c) { return noFreePutBlock(me, &c, 1); }
int noFreePutString(HTStream* me, const char* s) {
  return noFreePutBlock(me, s, s ? static_cast<int>(std::strlen(s)) : 0);
}
int noFreeFlush(HTStream* me) {
  HTStream* target = targetOf(me);
  return target->isa->flush(target);
}
int noFreeFree(HTStream*) { return HT_OK; }
int noFreeAbort(HTStream*, HTList*) { return HT_ERROR; }

const HTStreamClass kNoFreeClass = {"NoFreeStream",     noFreeFlush,     noFreeFree,    noFreeAbort,
                                    noFreePutCharacter, noFreePutString, noFreePutBlock};

}  // namespace

HTStream* HTBlackHole() { return &gBlackHole; }

HTStream* HTBlackHoleConverter(HTRequest*, void*, HTAtom*, HTAtom*, HTStream*) { return &gBlackHoleConverter; }

HTStream* HTErrorStream() { return &gErrorStream; }

HTStream* HTNoFree(HTStream* target) {
  if (!target) return HTErrorStream();
  NoFreeStream* me = static_cast<NoFreeStream*>(HTMemory_calloc(1, sizeof(NoFreeStream)));
  if (!me) HT_OUTOFMEM("HTNoFree");
  me->base.isa = &kNoFreeClass;
  me->target = target;
  return &me->base;
}

int HTNoFree_delete(HTStream* stream) {
  if (!stream || stream->isa != &kNoFreeClass) return 0;
  HTMemory_free(stream);
  return 1;
}
