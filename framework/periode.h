// The framework's timer callback: a countdown dispatcher over a list of timer nodes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "windows/exported.h"

// The arguments of one timer call, as the nodes receive them.
struct TIMER_CALL {
  HWND window;
  UINT message;
  UINT_PTR timerId;
  DWORD time;
  int32_t handled = 0;
};

// A node ticks on every reload-th call of TimerProc.
class PERIODE_NODE {
 public:
  PERIODE_NODE(uint32_t reload, uint32_t countdown) : reload_(reload), countdown_(countdown) {}
  virtual void Tick(TIMER_CALL* call) = 0;

 private:
  friend class PERIODE;
  friend void AddPeriodeNode(PERIODE_NODE& node);
  friend void RemovePeriodeNode(PERIODE_NODE& node);

  PERIODE_NODE* next_ = nullptr;
  uint32_t reload_;
  uint32_t countdown_;
};

// Puts node at the head of the list; RemovePeriodeNode takes it out again.
void AddPeriodeNode(PERIODE_NODE& node);
void RemovePeriodeNode(PERIODE_NODE& node);

class PERIODE {
 protected:
  // A Windows timer procedure: counts every node down and ticks those that reach 0, reloading them.
  static KEL_EXPORTED void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);

  friend class PeriodeTest;
};
