// SPDX-License-Identifier: MIT
#include "formats/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool InputClosed = false;
bool OutputClosed = false;

bool IsClosed(int Fd)
{
    return fcntl(Fd, F_GETFD) < 0 && errno == EBADF;
}

} // namespace

bool OpenClosedStandardDescriptors() noexcept
{
    for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
        if (!IsClosed(Fd)) continue;
        if (Fd == STDIN_FILENO) InputClosed = true;
        if (Fd == STDOUT_FILENO) OutputClosed = true;
        // The lowest free number is Fd itself: the ones below it are open by now.
        const int Opened = open("/dev/null", Fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (Opened != Fd) {
            if (Opened >= 0) close(Opened);
            return false;
        }
    }
    return true;
}

bool StandardInputWasClosed() noexcept
{
    return InputClosed;
}

bool StandardOutputWasClosed() noexcept
{
    return OutputClosed;
}
