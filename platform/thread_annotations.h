// Clang's thread-safety attributes, so that the compiler checks which lock
// guards which field and which functions need it held (-Wthread-safety).
// They expand to nothing on compilers without the analysis.
#pragma once

#if defined(__clang__)
#define PRINTSIM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PRINTSIM_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) PRINTSIM_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY PRINTSIM_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) PRINTSIM_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) PRINTSIM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) PRINTSIM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) PRINTSIM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PRINTSIM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) PRINTSIM_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) PRINTSIM_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS PRINTSIM_THREAD_ANNOTATION(no_thread_safety_analysis)
