#pragma once
// Makes one allocation of the unit test program fail, as when the memory runs out.

namespace allocation_failure {

// Allocations made by the program so far.
long count();
// The `nth` allocation from now fails (0 is the next one); -1 lets all of them succeed.
void fail_nth(long nth);

}  // namespace allocation_failure
