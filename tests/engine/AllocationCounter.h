#pragma once

#include <cstdint>

// Number of calls to the global operator new (single and array forms) in this test process
// so far. Take the difference around the code under test.
std::int64_t allocationCount();
