/* Preloaded into every program of the x86 lane's root (/etc/ld.so.preload).
 *
 * qemu's user-mode emulator builds the signal frames of a 32-bit program with the trap number -1, and
 * Wine decides from that number what a fault was: it takes every page fault for an illegal instruction,
 * so guard pages, null reads and structured exception handling all end the program. This wraps the
 * SA_SIGINFO handlers installed for the fault signals and fills in the trap number that the processor
 * would have given, derived from the signal and its si_code, before the program's handler sees it.
 *
 * Freestanding (no headers, no C library at link time) so the host's compiler builds it with -m32 and
 * no 32-bit libraries. Layouts are those of i386 glibc: struct sigaction is {handler, 128-byte mask,
 * flags, restorer}; in ucontext_t the general registers start at byte 20 and REG_TRAPNO is register 12;
 * si_code is the third word of siginfo_t. */

typedef void (*handler_t)(int, void *, void *);
struct k_sigaction {
  handler_t handler;
  unsigned char mask[128];
  int flags;
  void (*restorer)(void);
};

extern void *dlsym(void *, const char *);
#define RTLD_NEXT ((void *)-1l)
#define SA_SIGINFO 4
enum { SIG_ILL = 4, SIG_TRAP = 5, SIG_BUS = 7, SIG_FPE = 8, SIG_SEGV = 11 };
enum { REG_TRAPNO = 12, UCONTEXT_GREGS = 20, SIGINFO_CODE = 2 };

static handler_t programHandler[65];
static int (*realSigaction)(int, const struct k_sigaction *, struct k_sigaction *);

static int TrapNumber(int signal, int code) {
  switch (signal) {
    case SIG_SEGV: return code == 1 || code == 2 ? 14 /* page fault */ : 13 /* protection */;
    case SIG_BUS: return code == 1 ? 17 /* alignment */ : 13;
    case SIG_ILL: return 6;
    case SIG_FPE: return code == 1 ? 0 /* integer divide */ : code == 2 ? 4 /* overflow */ : 16 /* x87 */;
    case SIG_TRAP: return code == 2 ? 1 /* single step */ : 3 /* breakpoint */;
  }
  return -1;
}

static void FillTrapNumber(int signal, void *info, void *context) {
  int *registers = (int *)((char *)context + UCONTEXT_GREGS);
  if (registers[REG_TRAPNO] == -1) registers[REG_TRAPNO] = TrapNumber(signal, ((int *)info)[SIGINFO_CODE]);
  programHandler[signal](signal, info, context);
}

static int IsFaultSignal(int signal) {
  return signal == SIG_SEGV || signal == SIG_BUS || signal == SIG_ILL || signal == SIG_FPE || signal == SIG_TRAP;
}

int sigaction(int signal, const struct k_sigaction *action, struct k_sigaction *previous) {
  if (!realSigaction)
    realSigaction = (int (*)(int, const struct k_sigaction *, struct k_sigaction *))dlsym(RTLD_NEXT, "sigaction");
  if (!IsFaultSignal(signal)) return realSigaction(signal, action, previous);

  const handler_t earlier = programHandler[signal];
  int result;
  if (action && (action->flags & SA_SIGINFO) && (unsigned long)action->handler > 1) {
    struct k_sigaction wrapped;
    __builtin_memcpy(&wrapped, action, sizeof wrapped);
    wrapped.handler = FillTrapNumber;
    programHandler[signal] = action->handler;
    result = realSigaction(signal, &wrapped, previous);
    if (result != 0) programHandler[signal] = earlier;
  } else {
    if (action) programHandler[signal] = 0;
    result = realSigaction(signal, action, previous);
  }
  /* The program asked what was installed: its own handler, not the wrapper. */
  if (result == 0 && previous && previous->handler == FillTrapNumber) previous->handler = earlier;
  return result;
}
