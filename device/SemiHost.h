// The semihosting service: host services that the target program asks for by
// the ARM semihosting convention while it is halted at the request. Console
// output and input go to the terminal window through the signals; files live
// in the semihosting directory only; operations that could harm the host are
// declined. Target memory is read and written directly through the probe.
//
// PerformOperation and SetInputText run on the device thread; the setters
// and CancelOperation on the GUI thread (they touch flags and the state
// record, under its lock). Signals are emitted on the device thread.
#pragma once

#include "core/Types.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>

class CSemiHost : public QObject {
  Q_OBJECT

public:
  static CSemiHost* Instance();
  ~CSemiHost() override;

  // Answers of PerformOperation.
  enum : U8 {
    kAnswerDone = 0,
    kAnswerOpen = 1,          // the operation waits (for input) and stays open
    kAnswerUnsupported = 2,
    kAnswerDisabled = 3,
    kAnswerNotConnected = 255,
  };

  enum : U32 {
    SYS_OPEN = 1, SYS_CLOSE = 2, SYS_WRITEC = 3, SYS_WRITE0 = 4, SYS_WRITE = 5, SYS_READ = 6,
    SYS_READC = 7, SYS_ISERROR = 8, SYS_ISTTY = 9, SYS_SEEK = 10, SYS_FLEN = 12, SYS_TMPNAM = 13,
    SYS_REMOVE = 14, SYS_RENAME = 15, SYS_CLOCK = 16, SYS_TIME = 17, SYS_SYSTEM = 18, SYS_ERRNO = 19,
    SYS_GET_CMDLINE = 21, SYS_HEAPINFO = 22, SYS_ENTER_SVC = 23, SYS_EXIT = 24, SYS_ELAPSED = 48,
    SYS_TICKFREQ = 49,
  };
  static constexpr I32 kConsoleHandle = -256;
  static constexpr U32 kExitNormal = 0x20026;
  static constexpr U32 kExitError = 0x20023;

  // Enabling takes the file directory and the program's name as they are now.
  void SetEnabled(bool enabled);
  // Takes the file directory and the program's name again, as they are now:
  // the main window calls it whenever a program or a project opens or closes,
  // so that a service switched on before either serves the program's files.
  void UpdateFileDirectory();
  bool IsEnabled() const { return m_enabled.load(); }
  void SetAutoResume(bool autoResume) { m_autoResume.store(autoResume); }
  bool IsAutoResuming() const { return m_autoResume.load(); }
  // A console read waits for the user's text.
  bool IsInputInProgress() const;

  // Where the target's files live; empty: the project's directory, else the
  // program file's (taken again with UpdateFileDirectory). Names that leave
  // it are declined.
  void SetFileDirectory(const QString& dir);
  QString GetFileDirectory() const;

  // Device thread, inside the halt sequence; result holds the value handed
  // to the target when the answer is neither open, disabled nor not connected.
  U8 PerformOperation(U32 opCode, U64 operandAddr, U64 pc, U32& result);
  // The user's text for the open console read: the result for the target
  // (bytes not filled, or the character of a single-character read), or -1
  // when no read waits or the text cannot answer it.
  int SetInputText(const char* text);
  void CancelOperation();
  // "?" and -1 for numbers that are no operation; -1 for a buffer of size 0.
  static int PrintOperationName(U32 opCode, char* buffer, U32 size);

  // Closes every file the target left open; for tests and the end of a session.
  void CloseAllFiles();

signals:
  void OperationStarted(U32 opCode, U64 operandAddr, U64 pc);
  void OperationCompleted(U64 result);
  void OperationCanceled();
  void InputRequestStarted(U32 numChars);
  void PrintError(QString error);
  void PrintDebug(QString debug);

private slots:
  void OnOperationCompleted(U64 result);

private:
  friend class CEngine;
  CSemiHost();

  struct PendingOp {
    U64 pc = 0;
    U32 opCode = 0;
    U64 operandAddr = 0;
    U32 inputAddr = 0;   // all ones: a single-character read
    U32 inputSize = 0;   // above 0 while a console read waits
  };

  // The operations: r1 the parameter block's address, r0 the result; the
  // function value is negative when the block could not be read.
  int SysOpen(U32 r1, U32* r0);
  int SysClose(U32 r1, U32* r0);
  int SysWriteC(U32 r1, U32* r0);
  int SysWrite0(U32 r1, U32* r0);
  int SysWrite(U32 r1, U32* r0);
  int SysRead(U32 r1, U32* r0);
  int SysReadC(U32 r1, U32* r0);
  int SysIsTty(U32 r1, U32* r0);
  int SysSeek(U32 r1, U32* r0);
  int SysFlen(U32 r1, U32* r0);
  int SysGetCmdLine(U32 r1, U32* r0);
  int SysHeapInfo(U32 r1, U32* r0);
  int SysExit(U32 r1, U32* r0);
  // The answer of the whole operation (open, unsupported or done).
  U8 RunOperation(U32 opCode, U32 r1, U32* r0);

  bool ReadBlock(U32 address, U32 words, U32* block) const;
  bool ReadBytes(U32 address, U32 size, void* data) const;
  bool WriteBytes(U32 address, U32 size, const void* data) const;
  bool IsConsole(I32 handle) const { return handle == kConsoleHandle || handle == 1; }
  // The host file descriptor of a handle in the map, or -1.
  int FindFile(I32 handle) const;
  // The host path for a target's file name inside the semihosting
  // directory, or empty when the name leaves it.
  QString ConfinedPath(const QByteArray& name) const;
  void WaitForInput(U32 address, U32 size);
  void Fail(const char* text);
  // An operation refused outright: the error text and the result -1.
  void Decline(const char* text, U32* r0);
  void Output(const QString& text);

  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_autoResume{false};
  std::atomic<bool> m_canceled{false};
  mutable std::mutex m_stateLock;  // m_op, m_fileDir, m_activeDir, m_programName
  PendingOp m_op;
  QString m_fileDir;      // as set; empty: the project's or the program's
  QString m_activeDir;    // in use since the last update
  QString m_programName;  // the program file's name without directories
  std::map<I32, int> m_files;  // handle to host file descriptor; device thread only
  I32 m_nextHandle = 3;
  int m_errno = 0;
};
