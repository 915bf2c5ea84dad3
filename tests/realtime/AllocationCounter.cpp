#include "AllocationCounter.h"

#include <cstddef>

namespace
{
    // Plain thread-local data: reading it never allocates.
    thread_local bool counting = false;
    thread_local long counted = 0;

    void note() noexcept
    {
        if (counting)
            ++counted;
    }
}

void allocationCounter::start() noexcept
{
    counted = 0;
    counting = true;
}

long allocationCounter::stop() noexcept
{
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
    void onRelease (const volatile void* p) { if (p != nullptr) note(); }

    [[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks (onAllocate, onRelease);
}

#else

// Interposed over the C library's allocator, which new and delete use too.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

#endif
