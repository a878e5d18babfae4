// Singly linked lists: a head node followed by element nodes. New elements go
// first (newest-first) unless appended; positions count from the first
// element, starting at 0. Lists never own their objects.
#pragma once

#include "engine/HTUtils.h"

struct HTList {
  void* object;  // unused in the head node
  HTList* next;
};

// A new empty list ("HTList_new" on out of memory).
HTList* HTList_new();
// Frees every node and the head, not the objects; 1 (0 for null).
int HTList_delete(HTList* list);
// Puts the object first; 1, 0 for a null list.
int HTList_addObject(HTList* list, void* object);
// Puts the object last; 1, 0 for a null list.
int HTList_appendObject(HTList* list, void* object);
// Removes the first node holding the object; 1 when found.
int HTList_removeObject(HTList* list, void* object);
// Removes every node holding the object; 1 when any.
int HTList_removeObjectAll(HTList* list, void* object);
// Removes the first node; its object or null.
void* HTList_removeFirstObject(HTList* list);
// Removes the last node; its object or null.
void* HTList_removeLastObject(HTList* list);
// Object of the last node or null.
void* HTList_lastObject(HTList* list);
// Object of the first node or null.
void* HTList_firstObject(HTList* list);
// Number of elements (0 for null).
int HTList_count(HTList* list);
// Position of the first node holding the object, -1 when absent.
int HTList_indexOf(HTList* list, void* object);
// Object at the position, null when negative or past the end.
void* HTList_objectAt(HTList* list, int position);
// The node holding the object, its previous node through *previous; null when
// absent (then *previous is the last node).
HTList* HTList_elementOf(HTList* list, void* object, HTList** previous);
// Unlinks and frees the node after previous; 1, 0 when either is null.
int HTList_quickRemoveElement(HTList* element, HTList* previous);
// 1 when the list has no element (also for null).
inline int HTList_isEmpty(HTList* list) { return !list || !list->next; }

// Sort comparison: comparison(a, b) >= 0 when a may stand before b. The
// filter comparison (b's order minus a's order) gives ascending orders.
typedef int HTComparer(const void* a, const void* b);

// Sorts in place so that comparison(x, y) >= 0 for every element x standing
// before y. Stable: elements that are equal both ways keep their order, so a
// record appended after its equals stays after them. 1, 0 for null.
int HTList_insertionSort(HTList* list, HTComparer* comparison);

// Walks the objects of a list:
//   HTList* cur = list; void* obj;
//   while ((obj = HTList_nextObject(&cur))) ...
inline void* HTList_nextObject(HTList** cursor) {
  if (!*cursor || !(*cursor = (*cursor)->next)) return nullptr;
  return (*cursor)->object;
}
