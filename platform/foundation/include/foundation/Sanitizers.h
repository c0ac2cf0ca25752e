// Which sanitizer watches this build: MIRAVEL_ADDRESS_CHECKED under AddressSanitizer,
// MIRAVEL_THREAD_CHECKED under ThreadSanitizer. g++ says so with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MIRAVEL_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRAVEL_ADDRESS_CHECKED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define MIRAVEL_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRAVEL_THREAD_CHECKED 1
#endif
#endif
