#pragma once
// The guarded memory of tests/common/guarded_memory.h with its operators: include it in one
// source file of a test program only. While a vlmtest::GuardedObjects scope lives, every
// allocation gets pages of its own that its delete makes inaccessible.
#include "tests/common/guarded_memory.h"

VLMTEST_GUARDED_OPERATORS
