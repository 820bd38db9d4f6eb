// Preloaded into a program that must not open a display: any attempt to
// connect to an X server ends the process with status 99 and says so.
#include <cstdio>
#include <unistd.h>

namespace {
[[noreturn]] void refuse(const char* how)
{
    std::fprintf(stderr, "no_display: %s called\n", how);
    std::fflush(stderr);
    ::_exit(99);
}
} // namespace

extern "C" {
void* XOpenDisplay(const char*)
{
    refuse("XOpenDisplay");
}
void* xcb_connect(const char*, int*)
{
    refuse("xcb_connect");
}
void* xcb_connect_to_display_with_auth_info(const char*, void*, int*)
{
    refuse("xcb_connect_to_display_with_auth_info");
}
}
