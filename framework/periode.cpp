/*
 * Timer nodes form a singly linked list with the newest at the head. Each TimerProc call counts
 * every node down, ticks the ones that reach zero and reloads them.
 */
#include "framework/periode.h"

namespace {
PERIODE_NODE* g_periodeHead = nullptr;
}

void AddPeriodeNode(PERIODE_NODE& node) {
  node.next_ = g_periodeHead;
  g_periodeHead = &node;
}

void RemovePeriodeNode(PERIODE_NODE& node) {
  for (PERIODE_NODE** link = &g_periodeHead; *link; link = &(*link)->next_) {
    if (*link == &node) {
      *link = node.next_;
      node.next_ = nullptr;
      return;
    }
  }
}

void CALLBACK PERIODE::TimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time) {
  TIMER_CALL call{window, message, timerId, time};
  for (PERIODE_NODE* node = g_periodeHead; node; node = node->next_) {
    // For example, with reload 3 and countdown 1 a node ticks on the first call and then on every
    // third.
    if (--node->countdown_ == 0) {
      node->countdown_ = node->reload_;
      node->Tick(&call);
    }
  }
}
