#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// How stored texts turn into Booleans and numbers.
namespace textconv {

// "True"/"False" in any letter case, or a number (0 false, any other true).
[[nodiscard]] std::optional<bool> toBool(const QString& text);
// A signed decimal integer with optional surrounding blanks.
[[nodiscard]] std::optional<std::int64_t> toInteger(const QString& text);

} // namespace textconv
