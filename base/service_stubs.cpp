// The service stubs: one per host service, generated from the service list. Each marks its
// host module as used and jumps to the host's routine with the caller's arguments and
// return address untouched (so printf-like services work as well). The stubs keep no frame
// of their own.
//
// r10 holds (module << 16 | function) when the routine starts: the calling convention hands
// the routine the pair it was called as, beside the arguments, in a register no argument uses.
// No routine of our host reads it; one serving several services could tell them apart by it.
#include "base/globals.h"

#define QV_STUB_STR2(x) #x
#define QV_STUB_STR(x) QV_STUB_STR2(x)

#define QV_SERVICE(M, F, NAME, RET, PARAMS) \
  asm(".text\n"                             \
      ".globl " #NAME                       \
      "\n"                                  \
      ".hidden " #NAME                      \
      "\n"                                  \
      ".type " #NAME                        \
      ", @function\n"                       \
      ".p2align 4\n" #NAME                  \
      ":\n"                                 \
      ".cfi_startproc\n"                    \
      "  movq qrn_host(%rip), %r11\n"       \
      "  movq 8(%r11), %r10\n"              \
      "  movb $1, " #M                      \
      "(%r10)\n"                            \
      "  movq (%r11), %r11\n"               \
      "  movq " #M                          \
      "*8(%r11), %r11\n"                    \
      "  movl $(" #M " << 16 | " #F         \
      "), %r10d\n"                          \
      "  jmp *" #F                          \
      "*8(%r11)\n"                          \
      ".cfi_endproc\n"                      \
      ".size " #NAME ", .-" #NAME "\n");
#include "host/services.def"
#undef QV_SERVICE
