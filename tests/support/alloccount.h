// Counts the heap allocations of the test process (malloc, new) through the sanitizer's allocation
// hooks; without a sanitizer build the count is unavailable and tests skip their allocation checks.
#pragma once

// true when allocations are being counted (a sanitised build)
bool alloccountavailable();
// allocations made by any code since the process started
long alloccount();
