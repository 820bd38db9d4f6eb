#include "test_ready.h"

#include "unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace testready {

void announce(const char* what)
{
    const char* path = std::getenv("VISTREL_TEST_READY_PATH");
    if (!path || !*path)
        return;
    // Never blocks: a FIFO without a reader refuses the open.
    const UniqueFd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.valid())
        return;
    const std::string line = std::string(what) + '\n';
    // One write of a short line: appended whole, never interleaved.
    ssize_t n = 0;
    do
        n = ::write(fd.get(), line.data(), line.size());
    while (n < 0 && errno == EINTR);
}

} // namespace testready
