#pragma once

#include "services.h"

#include <QString>

namespace platform {

// Starting at logon as the freedesktop autostart specification has it: the
// entry `org.vistrel.Vistrel.desktop` in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), which every desktop reads at logon. An
// entry an earlier Vistrel wrote as `vistrel.desktop` is moved to that name
// when first read.
class XdgAutostart final : public Autostart {
public:
    // `folder`: the autostart folder (forCurrentUser names the user's own).
    explicit XdgAutostart(QString folder) : folder_(std::move(folder)) {}
    [[nodiscard]] static XdgAutostart forCurrentUser();

    // The program the entry starts; empty without an entry, or with one the
    // user switched off in the desktop's settings (Hidden=true).
    QString program() override;
    bool enable(const QString& program) override;
    bool disable() override;
    [[nodiscard]] QString failure() const override { return failure_; }
    [[nodiscard]] QString entryFile() const;
    [[nodiscard]] QString legacyEntryFile() const;

private:
    QString folder_;
    QString failure_;
};

// Desktop Entry "Exec" quoting of one program path, and the reverse: the
// program named by an Exec value.
[[nodiscard]] QString desktopExecForProgram(const QString& program);
[[nodiscard]] QString programFromDesktopExec(const QString& exec);
// Escapes and unescapes a Desktop Entry string value (\s \n \t \r \\).
[[nodiscard]] QString desktopEscape(const QString& s);
[[nodiscard]] QString desktopUnescape(const QString& s);

} // namespace platform
