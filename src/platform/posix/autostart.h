#pragma once

#include "core/registry.h"
#include "services.h"

namespace platform {

// The logon start as the registry helpers keep it: the Run value "Vistrel",
// which is the freedesktop autostart entry vistrel.desktop.
class RegistryAutostart final : public Autostart {
public:
    explicit RegistryAutostart(reg::Registry registry) : registry_(std::move(registry)) {}
    QString program() override;
    bool enable(const QString& program) override;
    bool disable() override;

private:
    reg::Registry registry_;
};

} // namespace platform
