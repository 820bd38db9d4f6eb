#include "autostart.h"

namespace platform {
namespace {
const QString kValue = QStringLiteral("Vistrel");
} // namespace

QString RegistryAutostart::program()
{
    const auto run = registry_.RegFetchValue(reg::HKEY_CURRENT_USER, reg::kRunKey, kValue);
    const QString* p = run ? std::get_if<QString>(&*run) : nullptr;
    return p ? *p : QString();
}

bool RegistryAutostart::enable(const QString& program)
{
    return registry_.RegPutValue(reg::HKEY_CURRENT_USER, reg::kRunKey, kValue, program, 0);
}

bool RegistryAutostart::disable()
{
    return registry_.RegDropValue(reg::HKEY_CURRENT_USER, reg::kRunKey, kValue);
}

} // namespace platform
