#pragma once

#include <QString>

#include <chrono>

// Temporary files that a crash left behind: `prefix` followed by six
// letters or digits, in `folder`, regular files of our own user older than
// `age` (a minute: no live writer still owns one that old; a writer that
// holds the lock its writers take knows none is in use). Removes them.
void removeStaleTemporaries(const QString& folder, const QString& prefix,
                            std::chrono::seconds age = std::chrono::seconds(60));
