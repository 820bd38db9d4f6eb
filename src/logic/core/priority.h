#pragma once

#include <cstdint>
#include <optional>

// Process priority classes, mapped onto nice values.
namespace platform {

inline constexpr std::uint32_t IDLE_PRIORITY_CLASS = 0x40;
inline constexpr std::uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr std::uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x80;
inline constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x100;

// The nice value that stands for a class; nullopt for an unknown class.
[[nodiscard]] std::optional<int> niceForClass(std::uint32_t cls);
// The class whose nice value is nearest.
[[nodiscard]] std::uint32_t classForNice(int nice);

// Sets the priority class of a process (0: this process, every thread of
// it) and returns the class in force afterwards. Raising the priority needs
// privilege; without it the call changes nothing and says what stayed.
std::uint32_t SetProcPriority(std::int32_t processId, std::uint32_t window, std::uint32_t cls);

} // namespace platform
