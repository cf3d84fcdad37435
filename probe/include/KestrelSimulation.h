/* Test hooks of our simulated probe, so that the debugger's error paths can
   be tested: make opening or connecting fail, lose the connection, or start
   again from a fresh simulated board; and so that time-based results come
   out exact: unpaced time. The environment variable
   KESTREL_SIM_FAULTS, read by ZEZIDODUZA_Open, takes the same faults by
   name, comma-separated: "open", "connect", "connect-once" and
   "lose-after-ms=N" (the connection is lost N ms after a connect). */
#ifndef KESTREL_SIMULATION_H
#define KESTREL_SIMULATION_H

#include "probe/include/Kestrel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KESTREL_SIM_FAIL_OPEN         0x1u  /* ZEZIDODUZA_Open returns an error text */
#define KESTREL_SIM_FAIL_CONNECT      0x2u  /* every ZEZIDODUZA_Connect fails */
#define KESTREL_SIM_FAIL_CONNECT_ONCE 0x4u  /* the next ZEZIDODUZA_Connect fails, later ones work */

KESTREL_API void KESTREL_SIM_SetFaults(uint32_t Flags);
/* From now on every target call fails and IsHalted is negative, until Close. */
KESTREL_API void KESTREL_SIM_LoseConnection(void);
/* Closes the session, forgets the simulated board (memory, breakpoints,
   faults) and the handlers: the next Open starts from scratch. */
KESTREL_API void KESTREL_SIM_Restart(void);

/* Unpaced time (non-zero): the target runs as fast as it can instead of
   waiting to keep in step with the wall clock, and samples read memory at
   their exact instants rather than in batches. Paced or not, the cycle
   count is the number of instructions run, one cycle each, and a sleeping
   core's time jumps to its next timer event. Until Restart. */
KESTREL_API void KESTREL_SIM_SetUnpaced(int Unpaced);
/* Entries of the instruction trace, from its next start (0: the default). */
KESTREL_API void KESTREL_SIM_SetTraceBufferSize(uint32_t NumEntries);

/* The power model: the current while the core sleeps, and what executing
   adds (times the share of the sample period spent executing). */
#define KESTREL_SIM_SLEEP_CURRENT_UA 1200u
#define KESTREL_SIM_RUN_CURRENT_UA   18000u

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_SIMULATION_H */
