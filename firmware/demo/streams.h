/* The SysTick variant's streams (streams.c). */
#ifndef DEMO_STREAMS_H
#define DEMO_STREAMS_H

void streams_init(void);
void streams_step(void);
/* Called by the SysTick handler. */
void SysTick_Hook(void);

#endif
