/*
 * Increments an atomic counter from the sanitizer's malloc hook, registered during static
 * initialisation.
 */
#include "tests/support/alloccount.h"
#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t), void (*)(const volatile void *))
    __attribute__((weak));

namespace
{
std::atomic<long> allocations{ 0 };
void onmalloc(const volatile void *, size_t) { allocations++; }
void onfree(const volatile void *) {}
// A weak symbol nobody defines has a null address, so the call is skipped and installed stays
// false.
bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(onmalloc, onfree);
} // namespace

bool alloccountavailable() { return installed; }
long alloccount() { return allocations.load(); }
