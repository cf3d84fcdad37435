/* The probe library's C interface: session, device database, run control,
   breakpoints, data events, memory and download, instruction trace, SWO,
   high-speed sampling, power measurement and the QMX terminal channel, as
   the debugger calls them.
   Every function is thread-safe. Unless stated otherwise a negative result
   means failure. */
#ifndef KESTREL_H
#define KESTREL_H

#include <stdint.h>

#if defined(KESTREL_BUILDING_LIBRARY)
#define KESTREL_API __attribute__((visibility("default")))
#else
#define KESTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---------------------------------------------------------- */

/* One entry of the device database, filled by ZEZIDODUZA_DEVICE_GetInfo.
   The caller zeroes the record and sets SizeOfStruct to 2,392. The texts
   belong to the library and stay valid for the life of the process. */
typedef struct KESTREL_DEVICE_INFO {
  uint32_t SizeOfStruct;      /* 0 */
  uint32_t Reserved0;         /* 4 */
  const char* sName;          /* 8 */
  uint32_t Reserved1;         /* 16 */
  uint32_t FlashAddr;         /* 20 */
  uint32_t RAMAddr;           /* 24: read as U64 by some callers, hence */
  uint32_t RAMAddrHigh;       /* 28: always 0 */
  uint32_t FlashSize;         /* 32 */
  uint32_t RAMSize;           /* 36 */
  const char* sManu;          /* 40 */
  uint8_t Reserved2[512];     /* 48 */
  uint32_t Core;              /* 560: top byte = core family */
  uint8_t Reserved3[1828];    /* 564 */
} KESTREL_DEVICE_INFO;

/* Breakpoint information (ZEZIDODUZA_GetBPInfoEx), 28 bytes. */
typedef struct KESTREL_BP_INFO {
  uint32_t SizeOfStruct;      /* 0: 28 */
  uint32_t Handle;            /* 4 */
  uint32_t Addr;              /* 8 */
  uint32_t Type;              /* 12: the type word given to SetBPEx */
  uint32_t ImpFlags;          /* 16: KESTREL_BP_IMP_* */
  uint32_t UseCnt;            /* 20 */
  uint32_t Reserved;          /* 24 */
} KESTREL_BP_INFO;

/* Type word of ZEZIDODUZA_SetBPEx: the core plug-in's mode bits (low 4 bits)
   ORed with one of these implementation masks. */
#define KESTREL_BP_TYPE_ANY   0xFFFFFFF0u
#define KESTREL_BP_TYPE_HARD  0xFFFFFF00u
#define KESTREL_BP_TYPE_SOFT  0x000000F0u

/* Implementation flags of a breakpoint. */
#define KESTREL_BP_IMP_HARD     0x01u
#define KESTREL_BP_IMP_SOFT_RAM 0x02u
#define KESTREL_BP_IMP_PENDING  0x04u
#define KESTREL_BP_IMP_FLASH    0x10u

/* A data event (data breakpoint) for ZEZIDODUZA_SetDataEvent, 28 bytes.
   AddrMask and DataMask name the bits to ignore. Access: bit 0 = write;
   bits 1-2 = access size 0 byte, 2 half-word, 4 word. AccessMask: bit 0 =
   direction ignored, bits 1-2 = size ignored; other bits are accepted and
   kept. */
typedef struct KESTREL_DATA_EVENT {
  uint32_t SizeOfStruct;      /* 0: 28 */
  uint32_t Type;              /* 4: KESTREL_EVENT_TYPE_DATA_BP */
  uint32_t Addr;              /* 8 */
  uint32_t AddrMask;          /* 12 */
  uint32_t Data;              /* 16 */
  uint32_t DataMask;          /* 20 */
  uint8_t Access;             /* 24 */
  uint8_t AccessMask;         /* 25 */
  uint8_t Reserved[2];        /* 26 */
} KESTREL_DATA_EVENT;

#define KESTREL_EVENT_TYPE_DATA_BP 1u
#define KESTREL_ACCESS_WRITE       0x01u
#define KESTREL_ACCESS_SIZE_MASK   0x06u

/* What ZEZIDODUZA_GetWPInfoEx reports of a data event, 40 bytes. AddrMask
   is the event's mask widened by its access size (half-word adds bit 0,
   word bits 0-1). */
typedef struct KESTREL_WP_INFO {
  uint32_t SizeOfStruct;      /* 0: 40 */
  uint32_t Handle;            /* 4 */
  uint32_t Addr;              /* 8 */
  uint32_t AddrMask;          /* 12 */
  uint32_t Data;              /* 16 */
  uint32_t DataMask;          /* 20 */
  uint32_t Access;            /* 24 */
  uint32_t AccessMask;        /* 28 */
  uint32_t HitCount;          /* 32 */
  uint32_t Reserved;          /* 36 */
} KESTREL_WP_INFO;

/* A memory zone (KESTREL_GetMemZones), 40 bytes. Every zone of our
   simulated targets shows the same memory; the name selects the zoned
   calls. */
typedef struct KESTREL_MEM_ZONE {
  const char* sName;          /* 0 */
  const char* sDesc;          /* 8 */
  uint64_t VirtAddr;          /* 16: lowest address */
  uint64_t Size;              /* 24: bytes covered */
  uint32_t Flags;             /* 32 */
  uint32_t Reserved;          /* 36 */
} KESTREL_MEM_ZONE;

/* One time stamp of a trace read: the entry's cycle count and its index in
   that read. */
typedef struct KESTREL_STRACE_TIMESTAMP_INFO {
  uint64_t TimeStamp;         /* cycle count */
  uint32_t InstIndex;
  uint32_t Reserved;
} KESTREL_STRACE_TIMESTAMP_INFO;

/* Trace entries that are no instruction: exception entry and return. */
#define KESTREL_STRACE_MARKER_EXC_ENTRY  0xFFFFFFF0u
#define KESTREL_STRACE_MARKER_EXC_RETURN 0xFFFFFFF1u

/* Commands of KESTREL_STRACE_Control. */
#define KESTREL_STRACE_CMD_SET_EVENT      0  /* pData: KESTREL_STRACE_EVENT_INFO */
#define KESTREL_STRACE_CMD_CLR_ALL_EVENTS 2

/* ZEZIDODUZA_RAWTRACE_Control(KESTREL_RAWTRACE_CMD_GET_CAPS, &caps). */
#define KESTREL_RAWTRACE_CMD_GET_CAPS     4
#define KESTREL_RAWTRACE_CAP_INST_STATS   (1u << 5)

/* ZEZIDODUZA_EMU_HasCapEx: the probe can do SWO. */
#define KESTREL_EMU_CAP_EX_SWO 23
/* ZEZIDODUZA_SWO_Control: drop the *(uint32_t*)pData bytes read last (a
   null pData drops everything). */
#define KESTREL_SWO_CMD_DROP 2

typedef struct KESTREL_STRACE_EVENT_INFO {
  uint32_t SizeOfStruct;      /* 0: 40 */
  uint8_t Type;               /* 4: 0 */
  uint8_t Op;                 /* 5: 0 start, 1 stop */
  uint8_t Reserved0[2];       /* 6 */
  uint64_t Addr;              /* 8 */
  uint8_t Reserved1[24];      /* 16 */
} KESTREL_STRACE_EVENT_INFO;

typedef struct KESTREL_HSS_MEM_BLOCK {
  uint32_t Addr;
  uint32_t NumBytes;
  uint32_t Reserved[2];
} KESTREL_HSS_MEM_BLOCK;

/* Power measurement: capabilities (KESTREL_POWERTRACE_CMD_GET_CAPS) and
   setup (KESTREL_POWERTRACE_CMD_SETUP). */
typedef struct KESTREL_POWERTRACE_CAPS {
  uint32_t SizeOfStruct;      /* 0: 12 */
  uint32_t ChannelMask;       /* 4 */
  uint32_t Flags;             /* 8: KESTREL_POWERTRACE_HIGH_RES */
} KESTREL_POWERTRACE_CAPS;

typedef struct KESTREL_POWERTRACE_SETUP {
  uint32_t SizeOfStruct;      /* 0: 24 */
  uint32_t ChannelMask;       /* 4 */
  uint32_t SampleFreq;        /* 8: Hz */
  uint32_t RefSelect;         /* 12 */
  uint32_t EnableCond;        /* 16 */
  uint32_t Flags;             /* 20: KESTREL_POWERTRACE_HIGH_RES for microamperes */
} KESTREL_POWERTRACE_SETUP;

#define KESTREL_POWERTRACE_HIGH_RES     0x2u
#define KESTREL_POWERTRACE_CMD_SETUP    0
#define KESTREL_POWERTRACE_CMD_START    1
#define KESTREL_POWERTRACE_CMD_STOP     2
#define KESTREL_POWERTRACE_CMD_FLUSH    3
#define KESTREL_POWERTRACE_CMD_GET_CAPS 4

/* KESTREL_QMXTERMINAL_Control */
#define KESTREL_QMX_CMD_START 0
#define KESTREL_QMX_CMD_STOP  1

/* The web control panel's port (extension function 33). */
typedef struct KESTREL_WEB_PORT_INFO {
  uint32_t SizeOfStruct;      /* 0: 8 */
  uint32_t Port;              /* 4: 0 while the probe is not open */
} KESTREL_WEB_PORT_INFO;

typedef void (*KESTREL_LOG_HANDLER)(const char* sText);

/* Extension functions of KESTREL_GetpFunc. */
#define KESTREL_FUNC_INDEX_GET_BMA_MODE   12
#define KESTREL_FUNC_INDEX_GET_ENDIANNESS 10
#define KESTREL_FUNC_INDEX_GET_WEB_PORT   33
/* Background memory access: 0 none, 1 supported, 2 emulated by stopping. */
typedef int (*KESTREL_FUNC_GET_BMA_MODE)(void);
/* Negative unknown; bit 1 instruction endianness, bit 0 data endianness
   (1 = big endian). */
typedef int (*KESTREL_FUNC_GET_ENDIANNESS)(void);
/* Fills the record (its size set by the caller): 0, or -1 while the probe
   is not open (port 0). The panel is served on 127.0.0.1 only. */
typedef int (*KESTREL_FUNC_GET_WEB_PORT)(KESTREL_WEB_PORT_INFO* pInfo);

/* Target interfaces of ZEZIDODUZA_TIF_Select. */
#define KESTREL_TIF_JTAG  0
#define KESTREL_TIF_SWD   1
#define KESTREL_TIF_FINE  3
#define KESTREL_TIF_CJTAG 7

/* Core identifiers of the device database: family 14 (Cortex-M) in the top
   byte. */
#define KESTREL_CORE_FAMILY_CORTEX_M 14u
#define KESTREL_CORE_CORTEX_M0       0x0E0000FFu
#define KESTREL_CORE_CORTEX_M0PLUS   0x0E0100FFu
#define KESTREL_CORE_CORTEX_M3       0x0E0300FFu
#define KESTREL_CORE_CORTEX_M4       0x0E0400FFu
#define KESTREL_CORE_CORTEX_M7       0x0E0700FFu
#define KESTREL_CORE_CORTEX_M33      0x0E2100FFu

/* ---- Session, information, commands ------------------------------------ */

/* Null on success, else an error text owned by the library. */
KESTREL_API const char* ZEZIDODUZA_Open(void);
KESTREL_API void ZEZIDODUZA_Close(void);
KESTREL_API int ZEZIDODUZA_IsOpen(void);
KESTREL_API int ZEZIDODUZA_GetDLLVersion(void);
/* Zero-terminated, cut to BufferSize - 1 characters. */
KESTREL_API void ZEZIDODUZA_GetFirmwareString(char* sBuffer, int BufferSize);
KESTREL_API uint32_t ZEZIDODUZA_GetSN(void);
/* Non-zero when the probe has the capability. */
KESTREL_API int ZEZIDODUZA_EMU_HasCapEx(int CapEx);
KESTREL_API int ZEZIDODUZA_SelectUSB(int Port);
KESTREL_API int ZEZIDODUZA_EMU_SelectByUSBSN(uint32_t SerialNo);
/* 1 = failure, 0 = success. */
KESTREL_API int ZEZIDODUZA_SelectIP(const char* sHost, int Port);
KESTREL_API void ZEZIDODUZA_EnableLog(KESTREL_LOG_HANDLER pfLog);
KESTREL_API void ZEZIDODUZA_SetErrorOutHandler(KESTREL_LOG_HANDLER pfError);
KESTREL_API void ZEZIDODUZA_SetWarnOutHandler(KESTREL_LOG_HANDLER pfWarn);
/* Appends the library's log texts to that file; null or "" stops it. */
KESTREL_API void ZEZIDODUZA_SetLogFile(const char* sFilename);
/* Runs a command text. An error leaves a text in sError (never empty) and
   gives -1; success leaves sError empty and gives 0. */
KESTREL_API int ZEZIDODUZA_ExecCommand(const char* sIn, char* sError, int BufferSize);
/* An extension function (KESTREL_FUNC_INDEX_*), or null. */
KESTREL_API void* KESTREL_GetpFunc(int Func);

/* ---- Connection and device database ------------------------------------ */

KESTREL_API int ZEZIDODUZA_TIF_Select(int Interface);
/* kHz; 0 automatic, 0xFFFF adaptive. */
KESTREL_API void ZEZIDODUZA_SetSpeed(uint32_t Speed);
/* kHz in the low 16 bits (0xFFFF adaptive); negative when not connected. */
KESTREL_API int ZEZIDODUZA_GetSpeed(void);
KESTREL_API int ZEZIDODUZA_ConfigJTAG(int IRPre, int DRPre);
KESTREL_API int ZEZIDODUZA_SetCoreIndex(uint32_t CoreIndex);
/* 0 little, 1 big. Our simulated cores are little-endian only. */
KESTREL_API int ZEZIDODUZA_SetEndian(int BigEndian);
/* 0 on success. */
KESTREL_API int ZEZIDODUZA_Connect(void);
KESTREL_API int ZEZIDODUZA_IsConnected(void);
/* Device index (1 and above), negative for an unknown name. */
KESTREL_API int ZEZIDODUZA_DEVICE_GetIndex(const char* sDeviceName);
/* With index -1 and no record: the number of devices. Else fills the
   record of that index: 0, or negative for a bad index or record. */
KESTREL_API int ZEZIDODUZA_DEVICE_GetInfo(int DeviceIndex, KESTREL_DEVICE_INFO* pDeviceInfo);
KESTREL_API void ZEZIDODUZA_Core2CoreName(uint32_t Core, char* sBuffer, int BufferSize);
/* Core clock in Hz; needs a halted target and a RAM address. */
KESTREL_API int ZEZIDODUZA_MeasureCPUSpeedEx(uint32_t RAMAddr, int PreserveMem, int AllowFail);
KESTREL_API int ZEZIDODUZA_SetResetType(int ResetType);
KESTREL_API int ZEZIDODUZA_SetResetDelay(int Delay);

/* ---- Run control --------------------------------------------------------- */

/* Resets the target and leaves it halted at its reset vector; 0 on success. */
KESTREL_API int ZEZIDODUZA_Reset(void);
KESTREL_API int ZEZIDODUZA_Halt(void);
/* 1 halted, 0 running, negative when not connected or the connection is lost. */
KESTREL_API int ZEZIDODUZA_IsHalted(void);
/* Resumes from the current PC, stepping over a breakpoint there first. */
KESTREL_API int ZEZIDODUZA_GoEx(uint32_t MaxEmulInsts, uint32_t Flags);
/* One instruction; 0 on success. */
KESTREL_API int ZEZIDODUZA_Step(void);

/* ---- Breakpoints and data events ---------------------------------------- */

/* Handle of the breakpoint at the address, 0 for none. */
KESTREL_API int ZEZIDODUZA_FindBP(uint32_t Addr);
/* Handle (non-zero) on success, 0 when refused. */
KESTREL_API int ZEZIDODUZA_SetBPEx(uint32_t Addr, uint32_t TypeFlags);
/* Handle 0xFFFFFFFF (-1) removes every breakpoint; 0 on success. */
KESTREL_API int ZEZIDODUZA_ClrBPEx(int BPHandle);
/* Index -1: the breakpoint whose handle stands in the record; else the
   index-th breakpoint. Returns the number of breakpoints, or negative. */
KESTREL_API int ZEZIDODUZA_GetBPInfoEx(int iBP, KESTREL_BP_INFO* pInfo);
KESTREL_API int ZEZIDODUZA_EnableSoftBPs(int Enable);
/* 0 and the handle, or a negative KESTREL_ERR_* code. */
KESTREL_API int ZEZIDODUZA_SetDataEvent(KESTREL_DATA_EVENT* pEvent, uint32_t* pHandle);
/* Handle 0xFFFFFFFF removes every data event; 0 on success. */
KESTREL_API int ZEZIDODUZA_ClrDataEvent(uint32_t Handle);
/* Index -1: the number of data events; else fills the index-th: 0. */
KESTREL_API int ZEZIDODUZA_GetWPInfoEx(int iWP, KESTREL_WP_INFO* pInfo);

/* Error codes of the data-event calls. */
#define KESTREL_ERR_ARGUMENT       -1
#define KESTREL_ERR_NOT_CONNECTED  -2
#define KESTREL_ERR_NO_RESOURCE    -3
#define KESTREL_ERR_UNSUPPORTED    -4
#define KESTREL_ERR_UNKNOWN_HANDLE -5

/* ---- Memory and download -------------------------------------------------
   Memory is served while the target runs too (background memory access).
   Unmapped addresses fail as on a real probe. The item reads return the
   number of leading items read; each item's status byte (status may be
   null) is 0 when read, 1 when not. The byte reads and writes return the
   number of leading bytes done. An access width of 1, 2, 4 or 8, or 0 (or
   negative) for any width, is accepted. */
KESTREL_API int ZEZIDODUZA_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus);
KESTREL_API int ZEZIDODUZA_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus);
KESTREL_API int ZEZIDODUZA_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus);
KESTREL_API int ZEZIDODUZA_ReadMemU64(uint32_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus);
KESTREL_API int ZEZIDODUZA_ReadMemEx(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth);
/* 0 when every byte was read, else negative. */
KESTREL_API int ZEZIDODUZA_ReadMem(uint32_t Addr, uint32_t NumBytes, void* pData);
KESTREL_API int KESTREL_ReadMemZonedEx(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth,
                                       const char* sZone);
/* Zoned item reads return the number of bytes read. The half-word read's
   count is in bytes (whole half-words), the word read's count in words;
   neither writes more than the bytes that count names. */
KESTREL_API int KESTREL_ReadMemZonedU16(uint32_t Addr, uint32_t NumBytes, uint16_t* pData, uint8_t* pStatus,
                                        const char* sZone);
KESTREL_API int KESTREL_ReadMemZonedU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus,
                                        const char* sZone);

/* 0 on success. */
KESTREL_API int ZEZIDODUZA_WriteU8(uint32_t Addr, uint8_t Data);
KESTREL_API int ZEZIDODUZA_WriteU16(uint32_t Addr, uint16_t Data);
KESTREL_API int ZEZIDODUZA_WriteU32(uint32_t Addr, uint32_t Data);
KESTREL_API int ZEZIDODUZA_WriteU64(uint32_t Addr, uint64_t Data);
KESTREL_API int KESTREL_WriteZonedU16(uint32_t Addr, uint16_t Data, const char* sZone);
KESTREL_API int KESTREL_WriteZonedU32(uint32_t Addr, uint32_t Data, const char* sZone);
KESTREL_API int ZEZIDODUZA_WriteMemEx(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth);
KESTREL_API int KESTREL_WriteMemZonedEx(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth,
                                        const char* sZone);
/* 0 when every byte was written, else negative. */
KESTREL_API int ZEZIDODUZA_WriteMem(uint32_t Addr, uint32_t NumBytes, const void* pData);
/* The number of zones; fills at most MaxNumZones records. */
KESTREL_API int KESTREL_GetMemZones(KESTREL_MEM_ZONE* paZones, int MaxNumZones);
/* Flash programming bracket: writes into flash between the two calls are
   programmed by EndDownload, which returns 0 or a negative error. */
KESTREL_API int ZEZIDODUZA_BeginDownload(uint32_t Flags);
KESTREL_API int ZEZIDODUZA_EndDownload(void);

/* ---- Instruction trace ----------------------------------------------------
   Every instruction the core fetches while the trace runs, with its cycle
   count, and exception entries and returns as markers. Reads need a halted
   core: newest first, each read going further back, fewer than asked once
   drained, then 0; a halt or a step starts again at the newest. Start
   empties the trace and the statistics. */
KESTREL_API int ZEZIDODUZA_RAWTRACE_Control(uint32_t Cmd, void* pData);
/* "PortWidth=<1|2|4>". */
KESTREL_API int KESTREL_STRACE_Config(const char* sConfig);
KESTREL_API int KESTREL_STRACE_Start(void);
KESTREL_API int KESTREL_STRACE_Stop(void);
KESTREL_API int KESTREL_STRACE_Read(uint32_t* paItem, uint32_t NumItems);
/* With time stamps (unless "TRACE_SetEnableTimestamps=0"): one per entry,
   cycle counts never rising with the index; *pNumInfo their number. */
KESTREL_API int KESTREL_STRACE_ReadEx(uint32_t* paItem, uint32_t NumItems, KESTREL_STRACE_TIMESTAMP_INFO* paInfo,
                                      int* pNumInfo, uint32_t Flags);
/* Statistics since the trace started, also while the core runs: NumItems
   (even, at least 2) 8-byte words for (NumItems - 2) / 2 half-words from
   Addr: fetch counts, the fetch total, not-executed counts (a failed
   condition, an untaken conditional branch), their total. Returns
   NumItems. ItemSize must be 8. */
KESTREL_API int KESTREL_STRACE_GetInstStats(void* paItem, uint32_t Addr, uint32_t NumItems, uint32_t ItemSize,
                                            uint32_t Type);
KESTREL_API int KESTREL_STRACE_Control(uint32_t Cmd, void* pData);

/* ---- SWO: the ITM's stimulus ports (ARMv7-M and ARMv8-M Mainline) -------- */
KESTREL_API int ZEZIDODUZA_SWO_DisableTarget(uint32_t PortMask);
/* Sets the ports' enable bits and ITMENA (and DEMCR.TRCENA) and captures
   what the core writes to them; SWOSpeed must be CPUSpeed over a whole
   prescaler. */
KESTREL_API int ZEZIDODUZA_SWO_EnableTarget(uint32_t CPUSpeed, uint32_t SWOSpeed, int Mode, uint32_t PortMask);
KESTREL_API int ZEZIDODUZA_SWO_Control(uint32_t Cmd, void* pData);
/* Copies captured bytes of the port; SWO_Control drops them. */
KESTREL_API int ZEZIDODUZA_SWO_ReadStimulus(int Port, uint8_t* pData, uint32_t NumBytes);
/* CPUSpeed over whole prescalers, highest first, none above MaxSWOSpeed
   (0: no limit): the number filled. */
KESTREL_API int ZEZIDODUZA_SWO_GetCompatibleSpeeds(uint32_t CPUSpeed, uint32_t MaxSWOSpeed, uint32_t* paSWOSpeed,
                                                   uint32_t NumEntries);

/* ---- High-speed sampling ----------------------------------------------------
   1 to 511 blocks sampled at whole multiples of the period in simulated
   time while the core runs. Start: 0; -1 a bad request, -2 samples too
   large for the probe's buffer, -3 too many blocks. Read: whole raw
   records {U32 time in microseconds; each block's bytes in order}. */
KESTREL_API int KESTREL_HSS_Start(KESTREL_HSS_MEM_BLOCK* paDesc, int NumBlocks, int Period_us, int Flags);
KESTREL_API int KESTREL_HSS_Stop(void);
KESTREL_API int KESTREL_HSS_Read(void* pBuffer, uint32_t BufferSize);

/* ---- Power measurement -------------------------------------------------------
   Channel mask 1. Setup (pIn: KESTREL_POWERTRACE_SETUP) answers the rate
   chosen: the largest of 1, 2, 4, 5, 10, 20, 25, 50 and 100 kHz not above
   the request. Capabilities: the record in pOut (or pIn). Read: samples of
   {U32 time in microseconds; U32 current} (low word first). */
KESTREL_API int KESTREL_POWERTRACE_Control(int Cmd, void* pIn, void* pOut);
KESTREL_API int KESTREL_POWERTRACE_Read(uint64_t* paData, uint32_t NumItems);

/* ---- QMX terminal channel ----------------------------------------------------
   Over the control block of KestrelQmx.h in target memory, found at the
   address of "SetQMXAddr" or in the ranges of "SetQMXSearchRanges". Start
   needs one of them; the block is sought on each read and write until
   found (until then they move 0 bytes). Buffer index 0 only. Write takes
   what fits and returns that count. */
KESTREL_API int KESTREL_QMXTERMINAL_Control(uint32_t Cmd, void* p);
KESTREL_API int KESTREL_QMXTERMINAL_Read(uint32_t BufferIndex, char* sBuffer, uint32_t BufferSize);
KESTREL_API int KESTREL_QMXTERMINAL_Write(uint32_t BufferIndex, const char* sBuffer, uint32_t BufferSize);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(KESTREL_DEVICE_INFO) == 2392, "device record is 2,392 bytes");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, sName) == 8, "device name at 8");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, FlashAddr) == 20, "flash start at 20");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, RAMAddr) == 24, "RAM start at 24");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, FlashSize) == 32, "flash size at 32");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, RAMSize) == 36, "RAM size at 36");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, sManu) == 40, "manufacturer at 40");
static_assert(__builtin_offsetof(KESTREL_DEVICE_INFO, Core) == 560, "core at 560");
static_assert(sizeof(KESTREL_BP_INFO) == 28, "breakpoint information is 28 bytes");
static_assert(__builtin_offsetof(KESTREL_BP_INFO, ImpFlags) == 16, "implementation flags at 16");
static_assert(sizeof(KESTREL_DATA_EVENT) == 28, "data event is 28 bytes");
static_assert(__builtin_offsetof(KESTREL_DATA_EVENT, Access) == 24, "access at 24");
static_assert(sizeof(KESTREL_WP_INFO) == 40, "data event information is 40 bytes");
static_assert(__builtin_offsetof(KESTREL_WP_INFO, Access) == 24, "access at 24");
static_assert(sizeof(KESTREL_MEM_ZONE) == 40, "memory zone record is 40 bytes");
static_assert(sizeof(KESTREL_STRACE_TIMESTAMP_INFO) == 16, "time stamp record is 16 bytes");
static_assert(sizeof(KESTREL_STRACE_EVENT_INFO) == 40, "trace event is 40 bytes");
static_assert(__builtin_offsetof(KESTREL_STRACE_EVENT_INFO, Addr) == 8, "trace event address at 8");
static_assert(sizeof(KESTREL_HSS_MEM_BLOCK) == 16, "sampling block is 16 bytes");
static_assert(sizeof(KESTREL_POWERTRACE_CAPS) == 12, "power capabilities are 12 bytes");
static_assert(sizeof(KESTREL_POWERTRACE_SETUP) == 24, "power setup is 24 bytes");
static_assert(sizeof(KESTREL_WEB_PORT_INFO) == 8, "web port record is 8 bytes");
#endif

#endif /* KESTREL_H */
