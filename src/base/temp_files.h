#pragma once

#include <QString>

// Temporary files that a crash left behind: `prefix` followed by six
// letters or digits, in `folder`, regular files of our own user older than a
// minute (no live writer still owns one that old). Removes them.
void removeStaleTemporaries(const QString& folder, const QString& prefix);
