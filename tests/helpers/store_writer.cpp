// Writes settings in a burst, for the store's crash and concurrency tests.
// Usage: store_writer FILE PREFIX COUNT
#include "core/settings.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_writer FILE PREFIX COUNT\n");
        return 2;
    }
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        store.WriteSetting(QStringLiteral("Settings\\") + prefix, QStringLiteral("k%1").arg(i),
                           QStringLiteral("value %1 of %2").arg(i).arg(prefix));
        if (!store.lastWriteOk())
            return 1;
        if (i == 0)
            std::fprintf(stdout, "started\n"), std::fflush(stdout);
    }
    return 0;
}
