#pragma once

#include "core/drives.h"

#include <vector>

namespace platform {

// The mounted file systems. A mount that does not answer (a dead network
// share) cannot hold the caller for more than `waitMs`: after that only "/"
// is reported.
[[nodiscard]] std::vector<drives::Volume> mountedVolumes(int waitMs = 1000);

} // namespace platform
