#include "vesk/timestamp.hpp"

#include <cstdio>

namespace vesk {

std::string rfc3339_utc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // The calendar types work on the clock's own epoch (UTC, no leap
    // seconds), so no time-zone database and no gmtime are needed.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace vesk
