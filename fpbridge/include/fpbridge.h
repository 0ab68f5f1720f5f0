/* Fiscal printer control library: the exported interface of fpbridge_ser
 * (serial port, event-driven) and fpbridge_usb (USB virtual serial port,
 * polling). A host loads either library by name and binds these symbols.
 *
 * Every function runs on the caller's thread, returns only when its
 * conversation with the printer is over, and is meant for one caller thread
 * at a time. Unless stated otherwise a function returns 1 on success and 0 on
 * failure. The `status` and `error` out-parameters are written on every path
 * (a null pointer is ignored). Strings are NUL-terminated byte strings.
 *
 * fpbridge_usb has no OpenPort, CheckDrawer, SetFpProperty or GetFpProperty;
 * its timings are fixed.
 */
#ifndef FPBRIDGE_FPBRIDGE_H
#define FPBRIDGE_FPBRIDGE_H

#if defined(FPBRIDGE_BUILD)
#define FPBRIDGE_API __attribute__((visibility("default")))
#else
#define FPBRIDGE_API
#endif

/* Size in bytes the caller must provide for the output buffer of
 * UploadReportDin and UploadStatusDin. The library never writes more than
 * this, NUL included; a text that would not fit is not written and the call
 * fails with error 144. */
#define FPBRIDGE_DIN_BUFFER_SIZE 4096

/* Error codes written to `error` by the library itself. CheckStatus codes
 * (from the printer's status bytes) come through ReadFpStatus as well. */
#define FPBRIDGE_OK 0
#define FPBRIDGE_E_NO_COMMAND 92    /* no command in the text or file */
#define FPBRIDGE_E_NAK 128          /* printer refused (after the repeats) */
#define FPBRIDGE_E_NO_ANSWER 137    /* no answer in time, handshake failed, unexpected answer */
#define FPBRIDGE_E_ANSWER 144       /* answer or LRC error */
#define FPBRIDGE_E_SYSTEM 145       /* system read/write error (fpbridge_usb; giFpCtrlLastError = errno) */
#define FPBRIDGE_E_PORT_CLOSED 146  /* no port open (fpbridge_ser) */
#define FPBRIDGE_E_FILE 153         /* command file not opened / output file not created */

/* Open result codes of fpbridge_ser, left in giFpCtrlLastError by a failed
 * OpenFpctrl/OpenPort: 1 modem event mask refused, 2 timeouts refused,
 * 4 line settings refused, 8 device failed to open (absent, busy, denied),
 * 16 no device path, 32 an event failed to be created. fpbridge_usb leaves
 * the system error code (errno) instead. */

#ifdef __cplusplus
extern "C" {
#endif

/* Last system-level error; see the open result codes above. */
FPBRIDGE_API extern int giFpCtrlLastError;
/* Always 0. */
FPBRIDGE_API extern int giNumFpCtrlAllProcesses;
FPBRIDGE_API extern int giNumFpCtrlThisProcess;
FPBRIDGE_API extern int nNFpCtrl;

/* Port names: a name starting with "/" is a device path as it stands;
 * "COMn" is the n-th serial device (/dev/ttyS<n-1>); any other name is
 * looked up under /dev/. */

/* Opens the port at 9600 bit/s and looks for the printer (RTS/CTS handshake,
 * else a status request). 1 opened and printer found; 0 otherwise, with the
 * port closed again or, when the open itself failed, giFpCtrlLastError set.
 * fpbridge_usb only opens the port. */
FPBRIDGE_API int OpenFpctrl(const char* port);
/* Opens the port at the decimal baud rate `baud` (null or empty: 9600)
 * without asking the printer. fpbridge_ser only. */
FPBRIDGE_API int OpenPort(const char* port, const char* baud);
/* Closes the port if one is open; always 1. */
FPBRIDGE_API int CloseFpctrl(void);
/* 1 when the printer answers the status request with a status block. */
FPBRIDGE_API int CheckFprinter(void);
/* 1 when the status block's error byte has the drawer bit (0x08). fpbridge_ser only. */
FPBRIDGE_API int CheckDrawer(void);
/* Reads the printer status: 1 with the status and error codes, 0 with the
 * failure code in `error`. */
FPBRIDGE_API int ReadFpStatus(int* status, int* error);
/* Sends one command (its text up to the first CR, LF or NUL); 1 accepted. */
FPBRIDGE_API int SendCmd(int* status, int* error, const char* cmd);
/* Sends each line of `text` (lines split at CR and/or LF); returns the number
 * accepted, stopping at the first refused one. */
FPBRIDGE_API int SendNCmd(int* status, int* error, const char* text);
/* As SendNCmd for the lines of a text file. */
FPBRIDGE_API int SendFileCmd(int* status, int* error, const char* path);
/* Sends a report command and writes each received block as one line of the
 * file at `path` (created or truncated first). */
FPBRIDGE_API int UploadReportCmd(int* status, int* error, const char* cmd, const char* path);
/* Sends a status-upload command (such as "S1") and writes its data block as
 * one line of the file at `path`. */
FPBRIDGE_API int UploadStatusCmd(int* status, int* error, const char* cmd, const char* path);
/* As UploadReportCmd / UploadStatusCmd, the text going NUL-terminated into
 * `buffer`, which must hold FPBRIDGE_DIN_BUFFER_SIZE bytes. On failure the
 * buffer is not written. */
FPBRIDGE_API int UploadReportDin(int* status, int* error, const char* cmd, char* buffer);
FPBRIDGE_API int UploadStatusDin(int* status, int* error, const char* cmd, char* buffer);
/* Settings of fpbridge_ser: 0 answerTimeout (seconds, default 60),
 * 1 retryCount (default 2), 2 retryDelay (milliseconds, default 3000).
 * 1 for those numbers, 0 for any other. Kept in memory only. */
FPBRIDGE_API int SetFpProperty(int* number, int* value);
FPBRIDGE_API int GetFpProperty(int* number, int* value);

#ifdef __cplusplus
}

/* Exported for callers that expect it; no function uses it. */
class FPBRIDGE_API CNFpCtrl {
 public:
  CNFpCtrl& operator=(const CNFpCtrl& other);
  int value = 0;
};
#endif

#endif /* FPBRIDGE_FPBRIDGE_H */
