#pragma once

// Hides the calling thread's memory accesses from ThreadSanitizer while an object of this type
// lives; nothing in other builds. For code that exchanges data with libjack's realtime threads,
// whose synchronisation ThreadSanitizer cannot see in the uninstrumented library.

#if defined(__SANITIZE_THREAD__)
#define QUORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANE_THREAD_SANITIZER 1
#endif
#endif

#if defined(QUORVANE_THREAD_SANITIZER)
// ThreadSanitizer's runtime: stop and resume watching the calling thread's memory accesses.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace quorvane::rtmidi {

#if defined(QUORVANE_THREAD_SANITIZER)
struct IgnoredByThreadSanitizer {
    IgnoredByThreadSanitizer() { __tsan_ignore_thread_begin(); }
    ~IgnoredByThreadSanitizer() { __tsan_ignore_thread_end(); }
    IgnoredByThreadSanitizer(const IgnoredByThreadSanitizer&) = delete;
    IgnoredByThreadSanitizer& operator=(const IgnoredByThreadSanitizer&) = delete;
};
#else
struct IgnoredByThreadSanitizer {};
#endif

} // namespace quorvane::rtmidi
