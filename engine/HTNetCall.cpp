// Before- and after-filter lists: callbacks run around the start and the end
// of every request, selected by URL template and (after) by status, in a
// stable ascending order: lower orders first, equal orders as registered.
#include "engine/HTAnchor.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"

namespace {

HTList* gBefores = nullptr;
HTList* gAfters = nullptr;

int clampOrder(int order) { return order < 0 ? 0 : order > HT_FILTER_LAST ? HT_FILTER_LAST : order; }

// comparison(a, b) >= 0 when a may stand before b: ascending orders.
int compareBefore(const void* a, const void* b) {
  return static_cast<const HTBeforeFilter*>(b)->order - static_cast<const HTBeforeFilter*>(a)->order;
}

int compareAfter(const void* a, const void* b) {
  return static_cast<const HTAfterFilter*>(b)->order - static_cast<const HTAfterFilter*>(a)->order;
}

// Appended and then sorted stably, so a record goes behind every record of
// the same order that came before it.
void insertSorted(HTList* list, void* record, HTComparer* comparison) {
  HTList_appendObject(list, record);
  HTList_insertionSort(list, comparison);
}

// The address filters are matched against: the physical address, else the address.
const char* filterAddress(HTRequest* request) { return HTAnchor_physical(HTRequest_anchor(request)); }

bool templateMatches(const char* tmplate, const char* address) {
  return !tmplate || (address && HTStrMatch(tmplate, address));
}

// A snapshot of the records, so that a filter that adds or deletes filters
// of this list cannot pull a node from under the walk. Each record is looked
// up again before it runs. The caller frees the array.
void** snapshot(HTList* list, int* count) {
  *count = HTList_count(list);
  if (*count == 0) return nullptr;
  void** records = static_cast<void**>(HTMemory_malloc(sizeof(void*) * *count));
  if (!records) HT_OUTOFMEM("HTNetCall_execute");
  HTList* cursor = list;
  void* record;
  int i = 0;
  while ((record = HTList_nextObject(&cursor)) && i < *count) records[i++] = record;
  *count = i;
  return records;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists of filters.

int HTNetCall_addBefore(HTList* list, HTNetBefore* before, const char* tmplate, void* param, HTFilterOrder order) {
  if (!list || !before) return 0;
  HTBeforeFilter* me = static_cast<HTBeforeFilter*>(HTMemory_calloc(1, sizeof(HTBeforeFilter)));
  if (!me) HT_OUTOFMEM("HTNetCall_addBefore");
  me->before = before;
  if (tmplate) HTSACopy(&me->tmplate, tmplate);
  me->order = clampOrder(order);
  me->param = param;
  insertSorted(list, me, compareBefore);
  return 1;
}

int HTNetCall_deleteBefore(HTList* list, HTNetBefore* before) {
  HTList* prev = list;
  while (prev && prev->next) {
    HTBeforeFilter* me = static_cast<HTBeforeFilter*>(prev->next->object);
    if (me->before == before) {
      HTList_quickRemoveElement(prev->next, prev);
      HTMemory_free(me->tmplate);
      HTMemory_free(me);
    } else {
      prev = prev->next;
    }
  }
  return 0;
}

int HTNetCall_deleteBeforeAll(HTList* list) {
  if (!list) return 0;
  HTBeforeFilter* me;
  while ((me = static_cast<HTBeforeFilter*>(HTList_removeFirstObject(list)))) {
    HTMemory_free(me->tmplate);
    HTMemory_free(me);
  }
  HTList_delete(list);
  return 1;
}

int HTNetCall_executeBefore(HTList* list, HTRequest* request) {
  int count = 0;
  void** records = snapshot(list, &count);
  int result = HT_OK;
  for (int i = 0; i < count && result == HT_OK; i++) {
    if (HTList_indexOf(list, records[i]) < 0) continue;  // deleted by an earlier filter
    HTBeforeFilter* me = static_cast<HTBeforeFilter*>(records[i]);
    // Read again for every record: a filter may have rewritten the physical address.
    if (!templateMatches(me->tmplate, filterAddress(request))) continue;
    result = me->before(request, me->param, 0);
  }
  HTMemory_free(records);
  return result;
}

int HTNetCall_addAfter(HTList* list, HTNetAfter* after, const char* tmplate, void* param, int status,
                       HTFilterOrder order) {
  if (!list || !after) return 0;
  HTAfterFilter* me = static_cast<HTAfterFilter*>(HTMemory_calloc(1, sizeof(HTAfterFilter)));
  if (!me) HT_OUTOFMEM("HTNetCall_addAfter");
  me->after = after;
  if (tmplate) HTSACopy(&me->tmplate, tmplate);
  me->order = clampOrder(order);
  me->param = param;
  me->status = status;
  insertSorted(list, me, compareAfter);
  return 1;
}

namespace {

template <typename Match>
int deleteAfterIf(HTList* list, Match match) {
  HTList* prev = list;
  while (prev && prev->next) {
    HTAfterFilter* me = static_cast<HTAfterFilter*>(prev->next->object);
    if (match(me)) {
      HTList_quickRemoveElement(prev->next, prev);
      HTMemory_free(me->tmplate);
      HTMemory_free(me);
    } else {
      prev = prev->next;
    }
  }
  return 1;
}

}  // namespace

int HTNetCall_deleteAfter(HTList* list, HTNetAfter* after) {
  deleteAfterIf(list, [after](const HTAfterFilter* me) { return me->after == after; });
  return 0;
}

int HTNetCall_deleteAfterStatus(HTList* list, int status) {
  return deleteAfterIf(list, [status](const HTAfterFilter* me) { return me->status == status; });
}

int HTNetCall_deleteAfterAll(HTList* list) {
  if (!list) return 0;
  HTAfterFilter* me;
  while ((me = static_cast<HTAfterFilter*>(HTList_removeFirstObject(list)))) {
    HTMemory_free(me->tmplate);
    HTMemory_free(me);
  }
  HTList_delete(list);
  return 1;
}

int HTNetCall_executeAfter(HTList* list, HTRequest* request, int status) {
  if (status == HT_IGNORE) return HT_OK;
  int count = 0;
  void** records = snapshot(list, &count);
  int result = HT_OK;
  for (int i = 0; i < count && result == HT_OK; i++) {
    if (HTList_indexOf(list, records[i]) < 0) continue;
    HTAfterFilter* me = static_cast<HTAfterFilter*>(records[i]);
    if (me->status != status && me->status != HT_ALL) continue;
    if (!templateMatches(me->tmplate, filterAddress(request))) continue;
    result = me->after(request, HTRequest_response(request), me->param, status);
  }
  HTMemory_free(records);
  return result;
}

// ---------------------------------------------------------------------------
// The process-wide lists.

int HTNet_addBefore(HTNetBefore* before, const char* tmplate, void* param, HTFilterOrder order) {
  if (!gBefores) gBefores = HTList_new();
  return HTNetCall_addBefore(gBefores, before, tmplate, param, order);
}

int HTNet_deleteBefore(HTNetBefore* before) { return HTNetCall_deleteBefore(gBefores, before); }

HTList* HTNet_before() { return gBefores; }

int HTNet_addAfter(HTNetAfter* after, const char* tmplate, void* param, int status, HTFilterOrder order) {
  if (!gAfters) gAfters = HTList_new();
  return HTNetCall_addAfter(gAfters, after, tmplate, param, status, order);
}

int HTNet_deleteAfter(HTNetAfter* after) { return HTNetCall_deleteAfter(gAfters, after); }

int HTNet_deleteAfterStatus(int status) { return HTNetCall_deleteAfterStatus(gAfters, status); }

HTList* HTNet_after() { return gAfters; }

int HTNet_deleteBeforeAll() {
  int result = HTNetCall_deleteBeforeAll(gBefores);
  gBefores = nullptr;
  return result;
}

int HTNet_deleteAfterAll() {
  int result = HTNetCall_deleteAfterAll(gAfters);
  gAfters = nullptr;
  return result;
}

int HTNet_executeBeforeAll(HTRequest* request) {
  int override = 0;
  HTList* local = HTRequest_before(request, &override);
  int result = HTNetCall_executeBefore(local, request);
  if (result != HT_OK || override) return result;
  return HTNetCall_executeBefore(gBefores, request);
}

int HTNet_executeAfterAll(HTRequest* request, int status) {
  int override = 0;
  HTList* local = HTRequest_after(request, &override);
  int result = HTNetCall_executeAfter(local, request, status);
  if (result != HT_OK || override) return result;
  return HTNetCall_executeAfter(gAfters, request, status);
}
