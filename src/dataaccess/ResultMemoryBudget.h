#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

// How much memory one result may hold before its further chunks go to a
// file, and where that file goes.
namespace resultstore {

// The share of the memory the process can really use that one result may
// fill: a half, so the window, the driver and the rest of the machine keep
// the other half.
inline constexpr int kBudgetSharePercent = 50;
// Never less than this, so a machine short of memory still fetches small
// results without touching the disk.
inline constexpr std::uint64_t kMinBudget = 16u << 20;

// "64M", "1G", "512K", "1000000": bytes with an optional K, M or G (powers
// of 1024, either case). None for anything else or zero.
std::optional<std::uint64_t> parseByteSize(std::string_view text);

// The budget for a fetch that starts now: ZEMBRIO_RESULT_MEMORY when it is
// set and valid, otherwise kBudgetSharePercent of the smaller of what
// /proc/meminfo calls available and what the process's memory control group
// still allows (its limit less what this process holds).
std::uint64_t resultMemoryBudget();

// The budget from its inputs, for tests: `available` from /proc/meminfo,
// `cgroupLimit` (none when unlimited), `resident` what the process holds.
std::uint64_t budgetFrom(std::uint64_t available, std::optional<std::uint64_t> cgroupLimit, std::uint64_t resident);

// $XDG_CACHE_HOME/Zembrio, else ~/.cache/Zembrio.
QString spillFolder();

// "3.2 GiB", "512.0 MiB", "12.0 KiB", "900 bytes": one decimal, in the
// largest unit that keeps the number at 1 or more.
QString byteSizeText(std::uint64_t bytes);

} // namespace resultstore
