// The leak suppressions of every test process, fuzzer, tool and program run
// (tests/support/SanitizerDefaults.h, tests/support/QtLeakSuppressions.h).
// LeakSanitizer matches an entry against every frame of the allocating
// stack, and Qt's frames lie below nearly all of our windows' code (slots,
// events, timers, paints): an entry names the function of another library
// that allocates, never a library, so a stack through our code stays
// reported. tests/harness/LeakCheckTest.cpp keeps it so.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARSUS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARSUS_LEAK_CHECK 1
#endif
#endif

#ifdef TARSUS_LEAK_CHECK
constexpr bool kLeakCheck = true;
#else
constexpr bool kLeakCheck = false;
#endif

constexpr const char kLeakSuppressions[] =
  // Qt's offscreen platform adds its screen at start and never removes it:
  // the screen and what hangs from it (platform screen, cursor) outlive the
  // application. Only platform plugins call this.
  "leak:QWindowSystemInterface::handleScreenAdded\n";
// The web view's engine, whose one-time allocations (caches, the JavaScript
// heap) live to the end of the process, is suppressed only for the cases
// that load a page (tests/support/lsan-web-view.supp, WEB_VIEW_CASES).
