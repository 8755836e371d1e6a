#include "Game/WeakPtr.h"

namespace qoz::game {

void WeakRefInit(TWeakRefHead* head) {
  if (head) *head = nullptr;
}

void WeakRefLink(TWeakRefHead* head, TWeakRefNode* node) {
  if (!head || !node) return;
  node->mTarget = head;
  node->mPrevious = nullptr;
  node->mNext = *head;
  if (*head) (*head)->mPrevious = node;
  *head = node;
}

void WeakRefUnlink(TWeakRefHead* head, TWeakRefNode* node) {
  if (!head || !node) return;
  if (node->mPrevious) node->mPrevious->mNext = node->mNext;
  else *head = node->mNext;
  if (node->mNext) node->mNext->mPrevious = node->mPrevious;
}

void WeakRefClearAll(TWeakRefHead* head) {
  if (!head) return;
  for (TWeakRefNode* node = *head; node;) {
    TWeakRefNode* next = node->mNext;
    node->mTarget = nullptr;
    node->mPrevious = nullptr;
    node->mNext = nullptr;
    node = next;
  }
  *head = nullptr;
}

}  // namespace qoz::game
