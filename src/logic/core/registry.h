#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// A small per-user registry of typed values, kept in an INI file beside the
// settings store, plus one special key: the current user's logon start list
// ("Software\Microsoft\Windows\CurrentVersion\Run" under HKEY_CURRENT_USER),
// whose values are freedesktop autostart entries.
namespace reg {

using Root = std::uint32_t;
inline constexpr Root HKEY_CURRENT_USER = 0x80000001u;

enum Type : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
};

// What RegPutValue accepts and RegFetchValue returns.
using Value = std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t, QString, QByteArray>;

inline const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

class Registry final {
public:
    // `storeFile`: the INI file of ordinary values; `autostartDir`: the
    // folder that holds the logon start entries.
    Registry(QString storeFile, QString autostartDir);

    // Paths under $XDG_CONFIG_HOME: Vistrel/registry.conf and autostart/.
    [[nodiscard]] static Registry forCurrentUser();

    // Writes a value, creating the key; kind 1 makes a text expandable, 2 a
    // multi-string. True when written.
    bool RegPutValue(Root root, const QString& path, const QString& name, const Value& value, int kind = 0);
    // The value converted by its type; `def` when the key or the value does
    // not exist; nullopt when the stored text cannot be read (size 0).
    [[nodiscard]] std::optional<Value> RegFetchValue(Root root, const QString& path, const QString& name,
                                                     const Value& def = {}) const;
    // True when the value existed and was deleted.
    bool RegDropValue(Root root, const QString& path, const QString& name);

    [[nodiscard]] QString autostartDir() const { return autostartDir_; }
    // The entry file that stands for a Run value, or empty for a name that
    // cannot be a file name.
    [[nodiscard]] QString autostartFile(const QString& name) const;

private:
    struct Raw {
        std::uint32_t type = REG_NONE;
        QByteArray data;
    };
    enum class Query { Ok, MoreData, NoValue, NoKey };
    Query queryValue(Root root, const QString& path, const QString& name, QByteArray& buffer, std::uint32_t& type,
                     std::uint32_t& size) const;
    // The Run key's values are autostart entries: one file a value.
    bool writeAutostart(const QString& name, const Raw& raw);

    QString storeFile_;
    QString autostartDir_;
};

// %NAME% references replaced by the environment's values; unknown names stay.
[[nodiscard]] QString ExpandEnvText(const QString& text);
// The four bytes of v in reverse order.
[[nodiscard]] constexpr std::int32_t SwapLongBytes(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>(((u & 0xFFu) << 24) | ((u & 0xFF00u) << 8) | ((u >> 8) & 0xFF00u) | (u >> 24));
}

// Desktop Entry "Exec" quoting of one program path, and the reverse: the
// program named by an Exec value.
[[nodiscard]] QString desktopExecForProgram(const QString& program);
[[nodiscard]] QString programFromDesktopExec(const QString& exec);
// Escapes and unescapes a Desktop Entry string value (\s \n \t \r \\).
[[nodiscard]] QString desktopEscape(const QString& s);
[[nodiscard]] QString desktopUnescape(const QString& s);

} // namespace reg
