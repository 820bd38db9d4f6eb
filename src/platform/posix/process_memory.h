#pragma once

namespace platform {

// Hands the allocator's free memory back to the system: large pictures that
// have gone leave holes that would otherwise stay counted against us.
void returnFreeMemory();

} // namespace platform
