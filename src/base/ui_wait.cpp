/*
 * Counts nested scopes in g_depth; the handler starts after the count reaches zero, with active()
 * already false.
 */
#include "ui_wait.h"

namespace {
int g_depth = 0;
std::function<void()> g_over;
} // namespace

UiWait::UiWait()
{
    ++g_depth;
}

UiWait::~UiWait()
{
    if (--g_depth == 0 && g_over)
        g_over();
}

bool UiWait::active()
{
    return g_depth > 0;
}

void UiWait::setOverHandler(std::function<void()> handler)
{
    g_over = std::move(handler);
}
