// Singly linked lists with a head node; newest-first by default.
#include "engine/HTList.h"

#include "engine/HTMemory.h"

namespace {

// Builds and walks chains of nodes in which a head node stands before the first element, so the
// code that inserts or removes has a node before the target to relink, even in an empty list.
// newNode makes heads and elements alike. The removing functions find the node before their target
// and leave the unlinking to HTList_quickRemoveElement. Objects are compared by pointer, not by
// content.
HTList* newNode(void* object, const char* where) {
  HTList* node = static_cast<HTList*>(HTMemory_malloc(sizeof(HTList)));
  if (!node) HT_OUTOFMEM(where);
  node->object = object;
  node->next = nullptr;
  return node;
}

}  // namespace

HTList* HTList_new() { return newNode(nullptr, "HTList_new"); }

int HTList_delete(HTList* list) {
  if (!list) return 0;
  while (list) {
    HTList* next = list->next;
    HTMemory_free(list);
    list = next;
  }
  return 1;
}

int HTList_addObject(HTList* list, void* object) {
  if (!list) return 0;
  HTList* node = newNode(object, "HTList_addObject");
  node->next = list->next;
  list->next = node;
  return 1;
}

int HTList_appendObject(HTList* list, void* object) {
  if (!list) return 0;
  // Starting at the head covers the empty list: last then stays the head itself.
  HTList* last = list;
  while (last->next) last = last->next;
  last->next = newNode(object, "HTList_appendObject");
  return 1;
}

int HTList_removeObject(HTList* list, void* object) {
  if (!list) return 0;
  for (HTList* prev = list; prev->next; prev = prev->next) {
    if (prev->next->object == object) return HTList_quickRemoveElement(prev->next, prev);
  }
  return 0;
}

int HTList_removeObjectAll(HTList* list, void* object) {
  if (!list) return 0;
  int found = 0;
  HTList* prev = list;
  while (prev->next) {
    if (prev->next->object == object) {
      // prev stays put after a removal because its new successor is still unchecked; removing A
      // from A, A, B takes out both with prev at the head.
      HTList_quickRemoveElement(prev->next, prev);
      found = 1;
    } else {
      prev = prev->next;
    }
  }
  return found;
}

void* HTList_removeFirstObject(HTList* list) {
  if (!list || !list->next) return nullptr;
  void* object = list->next->object;
  HTList_quickRemoveElement(list->next, list);
  return object;
}

void* HTList_removeLastObject(HTList* list) {
  if (!list || !list->next) return nullptr;
  HTList* prev = list;
  while (prev->next->next) prev = prev->next;
  void* object = prev->next->object;
  HTList_quickRemoveElement(prev->next, prev);
  return object;
}

void* HTList_lastObject(HTList* list) {
  if (!list || !list->next) return nullptr;
  while (list->next) list = list->next;
  return list->object;
}

void* HTList_firstObject(HTList* list) { return (list && list->next) ? list->next->object : nullptr; }

int HTList_count(HTList* list) {
  int count = 0;
  if (list) {
    while ((list = list->next)) count++;
  }
  return count;
}

int HTList_indexOf(HTList* list, void* object) {
  if (!list) return -1;
  int position = 0;
  while ((list = list->next)) {
    if (list->object == object) return position;
    position++;
  }
  return -1;
}

void* HTList_objectAt(HTList* list, int position) {
  if (!list || position < 0) return nullptr;
  // Steps before it tests, which skips the head; position 2 counts down 2, 1, 0 and stops at the
  // third element.
  while ((list = list->next)) {
    if (position == 0) return list->object;
    position--;
  }
  return nullptr;
}

HTList* HTList_elementOf(HTList* list, void* object, HTList** previous) {
  HTList* prev = list;
  if (list) {
    for (HTList* node = list->next; node; prev = node, node = node->next) {
      if (node->object == object) {
        if (previous) *previous = prev;
        return node;
      }
    }
  }
  if (previous) *previous = prev;
  return nullptr;
}

// previous must be the node directly before element: this is not checked, and any nodes between
// the two would drop out of the list.
int HTList_quickRemoveElement(HTList* element, HTList* previous) {
  if (!element || !previous) return 0;
  previous->next = element->next;
  HTMemory_free(element);
  return 1;
}

int HTList_insertionSort(HTList* list, HTComparer* comparison) {
  if (!list || !comparison) return 0;
  // Take the nodes off the list one by one, in their order, and insert each
  // before the first sorted node it must stand before; equals stay in order.
  HTList* rest = list->next;
  list->next = nullptr;
  while (rest) {
    HTList* node = rest;
    rest = rest->next;
    // With the comparison "b's order minus a's", orders 5, 2, 5 go as follows: 2 against 5 gives
    // -3, so 2 goes first; the second 5 passes 2 (3) and the first 5 (0) and ends last.
    HTList* prev = list;
    while (prev->next && comparison(prev->next->object, node->object) >= 0) prev = prev->next;
    node->next = prev->next;
    prev->next = node;
  }
  return 1;
}
