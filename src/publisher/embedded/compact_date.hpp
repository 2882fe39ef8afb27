#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace publisher::embedded {

// Exactly eight digits naming a real calendar day, e.g. "20230501", as
// encoders and download tools write dates; nothing for anything else.
std::optional<std::chrono::year_month_day> ParseCompactDate(std::string_view text);

// The day as the documents write it: "2023-05-01".
std::string DayText(std::chrono::year_month_day day);

}  // namespace publisher::embedded
