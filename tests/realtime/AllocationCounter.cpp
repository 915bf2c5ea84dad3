/*
 * Counts the heap allocations and releases made by the calling thread while a thread-local flag is
 * raised. start() zeroes the count and raises the flag, stop() lowers it and returns the count,
 * and every hook below calls note(), which adds one only while the flag is up. Under
 * AddressSanitizer or ThreadSanitizer the hooks are registered with the sanitizer. Otherwise this
 * file defines the C allocation functions and every form of operator new and delete itself,
 * forwarding them to glibc's __libc_ entry points. Work done on other threads between start() and
 * stop() is never counted.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <new>

namespace
{
    // Plain thread-local data: reading it never allocates.
    thread_local bool counting = false;
    thread_local long counted = 0;

    // Runs inside every allocation hook, so it must not allocate itself, or the hook would
    // re-enter itself.
    void note() noexcept
    {
        if (counting)
            ++counted;
    }
}

void allocationCounter::start() noexcept
{
    // The count is reset before the flag goes up, and a second start() without a stop() discards
    // what was counted so far.
    counted = 0;
    counting = true;
}

long allocationCounter::stop() noexcept
{
    // The flag is lowered before the count is read, so the returned value cannot change
    // afterwards.
    counting = false;
    return counted;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer owns the allocator; it reports every call to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
    void onAllocate (const volatile void*, size_t) { note(); }
    // Releasing a null pointer is not counted, the same as in the interposed free below.
    void onRelease (const volatile void* p) { if (p != nullptr) note(); }

    // The sanitizer call runs during this file's static initialisation. The stored result exists
    // only to force that call.
    [[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks (onAllocate, onRelease);
}

#else

// Interposed over the C library's allocator: every C allocation function a
// codec library may call, and every form of operator new and delete, which
// therefore never reach malloc themselves and are counted once.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);

    // Each function counts once and then calls the glibc internal, not malloc, so the same request
    // is not counted a second time.
    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    // A realloc counts once, whether it grows, shrinks, allocates from null or frees with size
    // zero.
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* valloc (size_t size) { note(); return __libc_valloc (size); }
    void* pvalloc (size_t size) { note(); return __libc_pvalloc (size); }

    void* reallocarray (void* p, size_t count, size_t size)
    {
        note();
        // Overflow guard: on 64-bit, with count 2^62 and size 8, the limit is (2^64-1)/8, which is
        // below 2^62. The call returns null instead of passing a wrapped product, but it has
        // already been counted.
        if (size != 0 && count > (size_t) -1 / size)
            return nullptr;
        return __libc_realloc (p, count * size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        // free(nullptr) is not counted.
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

namespace
{
    // An alignment of 0 means "ordinary". A size of 0 is raised to 1, so operator new still
    // returns a usable non-null pointer.
    void* allocate (size_t size, size_t alignment = 0) noexcept
    {
        note();
        size = size == 0 ? 1 : size;
        // Only over-aligned requests, such as align_val_t 64 where max_align_t is typically 16, go
        // through memalign. Both paths are released by __libc_free.
        return alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
    }

    // The throwing forms of new use this. The nothrow forms call allocate directly and return null
    // on failure.
    void* allocateOrThrow (size_t size, size_t alignment = 0)
    {
        if (auto* p = allocate (size, alignment))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateOrThrow (size, (size_t) a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (size_t) a); }

// Every delete form ignores size and alignment, because __libc_free releases memory from both
// allocation paths.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

#endif
