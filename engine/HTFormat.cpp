// Coding and conversion registries, and the stream stacks built from them:
// the converter chosen for a pair of media types, and the coders stacked for
// content and transfer codings (RFC 9110 section 8.4, RFC 9112 section 7).
#include "engine/HTFormat.h"

#include <cstring>

#include "engine/HTAtom.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"
#include "engine/HTStrmLib.h"

namespace {

// Quality below every real one: the first match of a search always wins.
constexpr double kNoQuality = -1e30;

// The coding and conversion lists stay null until the first registration, when listOf creates
// them. HTFormat_deleteAll sets all five back to null, so registration can begin afresh
// afterwards.
HTList* gTransferCodings = nullptr;
HTList* gContentCodings = nullptr;
HTList* gConversions = nullptr;
HTList* gLanguages = nullptr;
HTList* gCharsets = nullptr;

int starsOf(HTAtom* atom) {
  int stars = 0;
  for (const char* p = HTAtom_name(atom); p && *p; ++p)
    if (*p == '*') ++stars;
  return stars;
}

bool matches(HTAtom* tmplate, HTAtom* actual) { return tmplate == actual || HTMIMEMatch(tmplate, actual); }

// Codings that need no decoder: the body is as it stands.
bool isIdentityCoding(HTAtom* coding) {
  static const char* const kIdentities[] = {"binary", "identity", "7bit", "8bit"};
  const char* name = HTAtom_name(coding);
  if (!name) return false;
  for (const char* identity : kIdentities)
    if (strcasecomp(name, identity) == 0) return true;
  return false;
}

// Takes the pointer by reference so that the new list is stored in the registry variable itself.
HTList* listOf(HTList*& list) {
  if (!list) list = HTList_new();
  return list;
}

// Every atom the registries hold, for the duration of an atom-table reset.
struct SavedName {
  // Points into the registry entry itself, so entries must not be freed between collecting and
  // restoring.
  HTAtom** slot;
  // A private copy, because the atom's own name goes when the table is deleted.
  char* name;
};

void collect(HTList* saved, HTAtom** slot) {
  // An unset atom is not recorded and so stays null across the reset.
  if (!*slot) return;
  SavedName* entry = static_cast<SavedName*>(HTMemory_calloc(1, sizeof(SavedName)));
  if (!entry) HT_OUTOFMEM("HTFormat_resetAtoms");
  entry->slot = slot;
  HTSACopy(&entry->name, HTAtom_name(*slot));
  HTList_addObject(saved, entry);
}

void collectCodings(HTList* saved, HTList* codings) {
  HTList* cur = codings;
  HTCoding* coding;
  while ((coding = static_cast<HTCoding*>(HTList_nextObject(&cur)))) collect(saved, &coding->encoding);
}

void collectAccepts(HTList* saved, HTList* nodes) {
  HTList* cur = nodes;
  HTAcceptNode* node;
  while ((node = static_cast<HTAcceptNode*>(HTList_nextObject(&cur)))) collect(saved, &node->atom);
}

// Frees the nodes but not their atoms, which belong to the atom table.
void freeAccepts(HTList*& nodes) {
  if (!nodes) return;
  HTAcceptNode* node;
  while ((node = static_cast<HTAcceptNode*>(HTList_removeFirstObject(nodes)))) HTMemory_free(node);
  HTList_delete(nodes);
  nodes = nullptr;
}

// The single coding step shared by the content and transfer stacks.
HTStream* decodingFallback(HTAtom* coding, HTStream* top, HTStream* target, int encode) {
  // An unchanged top means that no decoder was added. Passing the body on would hand still-coded
  // bytes to a target expecting plain ones, so they are discarded. When encoding, the target is
  // returned instead and the data goes out uncoded.
  if (!encode && top == target && !isIdentityCoding(coding)) return HTBlackHole();
  return top;
}

}  // namespace

// ---------------------------------------------------------------------------
// Codings.

int HTCoding_add(HTList* list, const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality) {
  if (!list || !encoding || (!encoder && !decoder)) return 0;
  HTCoding* coding = static_cast<HTCoding*>(HTMemory_calloc(1, sizeof(HTCoding)));
  if (!coding) HT_OUTOFMEM("HTCoding_add");
  coding->encoding = HTAtom_for(encoding);
  coding->encoder = encoder;
  coding->decoder = decoder;
  coding->quality = quality;
  HTList_addObject(list, coding);
  return 1;
}

void HTCoding_deleteAll(HTList* list) {
  if (!list) return;
  HTCoding* coding;
  while ((coding = static_cast<HTCoding*>(HTList_removeFirstObject(list)))) HTMemory_free(coding);
  HTList_delete(list);
}

const char* HTCoding_name(HTCoding* coding) { return coding ? HTAtom_name(coding->encoding) : nullptr; }
double HTCoding_quality(HTCoding* coding) { return coding ? coding->quality : 0.0; }
HTCoder* HTCoding_encoder(HTCoding* coding) { return coding ? coding->encoder : nullptr; }
HTCoder* HTCoding_decoder(HTCoding* coding) { return coding ? coding->decoder : nullptr; }

// ---------------------------------------------------------------------------
// Conversions.

int HTConversion_add(HTList* conversions, const char* rep_in, const char* rep_out, HTConverter* converter,
                     double quality, double secs, double secs_per_byte) {
  if (!conversions || !rep_in || !rep_out || !converter) return 0;
  HTPresentation* pres = static_cast<HTPresentation*>(HTMemory_calloc(1, sizeof(HTPresentation)));
  if (!pres) HT_OUTOFMEM("HTConversion_add");
  pres->rep = HTAtom_for(rep_in);
  pres->rep_out = HTAtom_for(rep_out);
  pres->converter = converter;
  pres->quality = quality;
  pres->secs = secs;
  pres->secs_per_byte = secs_per_byte;
  HTList_addObject(conversions, pres);
  return 1;
}

void HTConversion_deleteAll(HTList* list) {
  if (!list) return;
  HTPresentation* pres;
  while ((pres = static_cast<HTPresentation*>(HTList_removeFirstObject(list)))) {
    // The two command strings belong to the entry; its atoms do not.
    HTMemory_free(pres->command);
    HTMemory_free(pres->test_command);
    HTMemory_free(pres);
  }
  HTList_delete(list);
}

// ---------------------------------------------------------------------------
// The process-wide lists.

int HTFormat_addTransferCoding(const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality) {
  return HTCoding_add(listOf(gTransferCodings), encoding, encoder, decoder, quality);
}

int HTFormat_addCoding(const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality) {
  return HTCoding_add(listOf(gContentCodings), encoding, encoder, decoder, quality);
}

int HTFormat_addConversion(const char* rep_in, const char* rep_out, HTConverter* converter, double quality, double secs,
                           double secs_per_byte) {
  return HTConversion_add(listOf(gConversions), rep_in, rep_out, converter, quality, secs, secs_per_byte);
}

// These getters return the live lists, not copies. A pointer kept across HTFormat_deleteAll is
// stale.
HTList* HTFormat_transferCoding() { return gTransferCodings; }
HTList* HTFormat_contentCoding() { return gContentCodings; }
HTList* HTFormat_conversion() { return gConversions; }
HTList* HTFormat_language() { return gLanguages; }
HTList* HTFormat_charset() { return gCharsets; }

// The delete functions get the list by value and cannot clear the globals. Without the null
// assignments, the next registration would add to a freed list.
void HTFormat_deleteAll() {
  HTCoding_deleteAll(gTransferCodings);
  gTransferCodings = nullptr;
  HTCoding_deleteAll(gContentCodings);
  gContentCodings = nullptr;
  HTConversion_deleteAll(gConversions);
  gConversions = nullptr;
  freeAccepts(gLanguages);
  freeAccepts(gCharsets);
}

// Works in two passes: record where each atom is held and its name, then look the names up again
// in the emptied table. Only the process-wide lists are covered; atoms held elsewhere, such as in
// a request's own lists, are not renewed.
void HTFormat_resetAtoms() {
  HTList* saved = HTList_new();
  collectCodings(saved, gTransferCodings);
  collectCodings(saved, gContentCodings);
  HTList* cur = gConversions;
  HTPresentation* pres;
  while ((pres = static_cast<HTPresentation*>(HTList_nextObject(&cur)))) {
    collect(saved, &pres->rep);
    collect(saved, &pres->rep_out);
  }
  collectAccepts(saved, gLanguages);
  collectAccepts(saved, gCharsets);

  // Everything must be collected before this call, since the old atoms' names cannot be read after
  // it.
  HTAtom_deleteAll();

  SavedName* entry;
  while ((entry = static_cast<SavedName*>(HTList_removeFirstObject(saved)))) {
    *entry->slot = HTAtom_for(entry->name);
    HTMemory_free(entry->name);
    HTMemory_free(entry);
  }
  HTList_delete(saved);
}

// ---------------------------------------------------------------------------
// Stream stacks.

HTStream* HTStreamStack(HTAtom* rep_in, HTAtom* rep_out, HTStream* output_stream, HTRequest* request) {
  HTStream* given = output_stream ? output_stream : HTErrorStream();
  if (rep_out == HTAtom_for("www/void") || rep_out == rep_in) return given;

  HTPresentation* best = nullptr;
  int bestStars = 0;
  double bestQuality = kNoQuality;
  HTList* lists[] = {HTRequest_conversion(request), HTFormat_conversion()};
  for (HTList* list : lists) {
    HTList* cur = list;
    HTPresentation* pres;
    while ((pres = static_cast<HTPresentation*>(HTList_nextObject(&cur)))) {
      if (!matches(pres->rep, rep_in) || !matches(pres->rep_out, rep_out)) continue;
      int stars = starsOf(pres->rep);
      if (!best || stars < bestStars || (!(bestStars < stars) && pres->quality > bestQuality)) {
        best = pres;
        bestStars = stars;
        bestQuality = pres->quality;
      }
    }
  }

  HTAtom* any = HTAtom_for("*/*");
  if (best && (rep_out != any || best->rep_out == any))
    return best->converter(request, best->command, rep_in, rep_out, output_stream);
  return rep_out == any ? given : HTBlackHole();
}

HTStream* HTContentCodingStack(HTAtom* coding, HTStream* target, HTRequest* request, void* param, int encode) {
  if (!coding) return target;
  HTCoding* best = nullptr;
  HTList* lists[] = {HTRequest_encoding(request), HTFormat_contentCoding()};
  for (HTList* list : lists) {
    HTList* cur = list;
    HTCoding* pres;
    while ((pres = static_cast<HTCoding*>(HTList_nextObject(&cur))))
      if (matches(pres->encoding, coding) && (!best || pres->quality > best->quality)) best = pres;
  }
  HTStream* top = target;
  if (best) {
    HTCoder* coder = encode ? best->encoder : best->decoder;
    if (coder) top = coder(request, param, coding, target);
  }
  return decodingFallback(coding, top, target, encode);
}

HTStream* HTTransferCodingStack(HTAtom* coding, HTStream* target, HTRequest* request, void* param, int encode) {
  if (!coding) return target;
  HTStream* top = target;
  HTList* lists[] = {HTRequest_transfer(request), HTFormat_transferCoding()};
  for (HTList* list : lists) {
    HTList* cur = list;
    HTCoding* pres;
    while ((pres = static_cast<HTCoding*>(HTList_nextObject(&cur)))) {
      if (!matches(pres->encoding, coding)) continue;
      if (encode) {
        if (pres->encoder) top = pres->encoder(request, param, coding, top);
        break;
      }
      if (pres->decoder) {
        top = pres->decoder(request, param, coding, top);
        break;
      }
    }
  }
  return decodingFallback(coding, top, target, encode);
}

namespace {

typedef HTStream* SingleStep(HTAtom* coding, HTStream* target, HTRequest* request, void* param, int encode);

// Codings were applied in list order, so they are undone from the last one.
HTStream* decodeAll(HTList* codings, HTStream* target, HTRequest* request, void* param, SingleStep* step) {
  HTStream* top = target;
  for (int i = HTList_count(codings) - 1; i >= 0; --i) {
    HTAtom* coding = static_cast<HTAtom*>(HTList_objectAt(codings, i));
    top = step(coding, top, request, param, 0);
    if (top == HTBlackHole()) break;
  }
  return top;
}

}  // namespace

HTStream* HTContentDecodingStack(HTList* codings, HTStream* target, HTRequest* request, void* param) {
  return decodeAll(codings, target, request, param, HTContentCodingStack);
}

HTStream* HTTransferDecodingStack(HTList* codings, HTStream* target, HTRequest* request, void* param) {
  return decodeAll(codings, target, request, param, HTTransferCodingStack);
}
