/* The control block of the QMX terminal channel in target memory, shared by
   the simulated probe and the target program (C). The program fills the
   rings first and writes the identifying text last; the probe serves the
   channel while the program runs. Every field is little-endian.

   Each ring is a byte buffer in target RAM with a write and a read offset;
   the producer advances the write offset, the consumer the read offset, and
   one byte always stays free, so equal offsets mean empty. */
#ifndef KESTREL_QMX_H
#define KESTREL_QMX_H

#include <stdint.h>

#define KESTREL_QMX_ID "Kestrel QMX v1"
#define KESTREL_QMX_ID_SIZE 16

typedef struct KESTREL_QMX_RING {
  uint32_t Buffer;  /* target address of the bytes */
  uint32_t Size;    /* bytes in the buffer */
  uint32_t WrOff;   /* advanced by the producer */
  uint32_t RdOff;   /* advanced by the consumer */
} KESTREL_QMX_RING;

typedef struct KESTREL_QMX_CONTROL_BLOCK {
  char Id[KESTREL_QMX_ID_SIZE];  /* KESTREL_QMX_ID, zero-padded */
  KESTREL_QMX_RING Up;           /* target to host */
  KESTREL_QMX_RING Down;         /* host to target */
} KESTREL_QMX_CONTROL_BLOCK;

#endif /* KESTREL_QMX_H */
