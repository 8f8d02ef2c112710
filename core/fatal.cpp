#include "core/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "core/log.h"
#include "platform/message_box.h"
#include "platform/x11_display.h"

namespace {
AbortHook g_abortHook = nullptr;
// Freed by the new-handler: room for the last log line and the box. Never
// touched: what runs out when `new` fails on Linux (address space, the data
// limit, the commit charge) comes back when it is freed, and untouched it
// costs no resident memory.
char* g_memoryReserve = nullptr;
constexpr size_t kMemoryReserveBytes = size_t{8} << 20;
// Held by the thread that ends the run for want of memory, for good.
std::mutex g_outOfMemory;
// Set on the thread that is ending the run for want of memory.
thread_local bool t_endingForMemory = false;
constexpr char16_t kOutOfMemoryLine[] = u"メモリが不足したため終了します";

std::atomic<bool> g_setupRunFailed{false};
}  // namespace

void SetAbortHook(AbortHook hook) { g_abortHook = hook; }

void InstallOutOfMemoryHandler() {
  if (!g_memoryReserve) g_memoryReserve = new char[kMemoryReserveBytes];
  std::set_new_handler(EndRunForWantOfMemory);
}

void EndRunForWantOfMemory() {
  // A failure on the thread already ending the run (inside its log line) is
  // that allocation's alone.
  if (t_endingForMemory) throw std::bad_alloc();
  t_endingForMemory = true;
  // Another thread may be ending the run already, and waiting for the box
  // thread to show its box: the box thread then ends the run itself, at
  // once, with its line and no box; any other thread waits for the end.
  const bool first = g_outOfMemory.try_lock();
  if (!first && !platform::IsMessageBoxThread()) g_outOfMemory.lock();
  if (first) {
    delete[] g_memoryReserve;
    g_memoryReserve = nullptr;
  }
  // Nothing thrown here may leave the lock held in a process that goes on.
  try {
    LogWrite(LOG_FATAL, u"%s\n", kOutOfMemoryLine);
  } catch (...) {
  }
  try {
    if (first) {
      zep_abort(kOutOfMemoryLine);
    } else {
      FlushHeldLogs();
    }
  } catch (...) {
  }
  fflush(nullptr);
  std::_Exit(1);
}

void SetSetupRunFailed(bool failed) { g_setupRunFailed.store(failed); }

bool SetupRunFailed() { return g_setupRunFailed.load(); }

void zep_abort(std::u16string_view message, std::u16string_view detail) {
  if (g_abortHook) g_abortHook(message);
  // What other threads (and this one) hold back for later is written first:
  // nothing logged before the end is lost.
  FlushHeldLogs();
  platform::FlushXErrorCounts();
  const std::u16string text(message);
  LogWrite(LOG_FATAL, u"zep_abort(): program aborted. msg=%s\n", text);
  fflush(nullptr);
  std::u16string box = text;
  if (!detail.empty()) {
    box += u"\n";
    box += detail;
    // A log line's own line end would leave an empty last line in the box.
    while (!box.empty() && box.back() == u'\n') box.pop_back();
  }
  platform::ShowMessageBox(box, u"異常終了", platform::MB_ICONEXCLAMATION);
  fflush(nullptr);
  std::_Exit(1);
}
