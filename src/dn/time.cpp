// Certificate times: TimeValue records to seconds and back, and the display
// texts of validity periods.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bvapi/asn.h"
#include "common/clock.h"
#include "dn/internal.h"

namespace pki::dn {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12; other
// values are carried into the year).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  if (m <= 0) {
    m += 12;
    y -= 1;
  }
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Display areas of ASN_utc2str (start, end) and ASN_gmtime2str.
char g_from_text[30];
char g_to_text[30];
char g_korea_text[30];

void write_local(std::time_t t, char* area) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || std::strftime(area, 30, "%Y-%m-%d %H:%M:%S", &tm) == 0)
    area[0] = '\0';
}

void write_utc(std::time_t t, char* area) {
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr || std::strftime(area, 30, "%Y-%m-%d %H:%M:%S", &tm) == 0)
    area[0] = '\0';
}

// The time at the start of its minute.
std::time_t minute_of(std::time_t t) { return t - ((t % 60) + 60) % 60; }

int fill(std::time_t t, TimeValue* out, bool two_digit_year) {
  if (out == nullptr) return -1;
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return -1;
  int year = tm.tm_year + 1900;
  *out = TimeValue{};
  out->year = static_cast<int16_t>(two_digit_year ? (tm.tm_year >= 100 ? tm.tm_year - 100 : tm.tm_year) : year);
  out->month = static_cast<int16_t>(tm.tm_mon + 1);
  out->day = static_cast<int16_t>(tm.tm_mday);
  out->hour = static_cast<int16_t>(tm.tm_hour);
  out->minute = static_cast<int16_t>(tm.tm_min);
  out->second = static_cast<int16_t>(tm.tm_sec);
  out->utc = 1;
  return out->second;
}

}  // namespace

int full_year(const TimeValue& value) {
  if (value.year >= 100) return value.year;
  return value.year >= 50 ? 1900 + value.year : 2000 + value.year;
}

std::time_t seconds_at(int64_t year, const TimeValue& value) {
  int64_t days = days_from_civil(year, value.month, value.day);
  return static_cast<std::time_t>(days * 86400 + value.hour * 3600 + value.minute * 60 + value.second);
}

std::time_t seconds_of(const TimeValue& value) { return seconds_at(full_year(value), value); }

bool in_range(int64_t year, const TimeValue& value) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (value.month < 1 || value.month > 12) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int days = kDays[value.month - 1] + (value.month == 2 && leap ? 1 : 0);
  return value.day >= 1 && value.day <= days && value.hour >= 0 && value.hour <= 23 && value.minute >= 0 &&
         value.minute <= 59 && value.second >= 0 && value.second <= 59 && value.millisec >= 0 &&
         value.millisec <= 999;
}

std::optional<int64_t> checked_seconds(const Time& time) {
  // The years as ASN_utc2time and ASN_general2time take them.
  const TimeValue& value = time.choice == Time_utcTime_chosen ? time.u.utcTime : time.u.generalTime;
  const int64_t year = time.choice == Time_utcTime_chosen ? full_year(value) : value.year;
  if (!in_range(year, value)) return std::nullopt;
  return static_cast<int64_t>(seconds_at(year, value));
}

namespace {

// A display text of a record at the start of its minute plus `extra`
// seconds; `write` is write_local or write_utc. A record with a field out of
// range names no date: its text stays empty rather than showing the date its
// fields would be carried into.
void show(const TimeValue& value, std::time_t extra, void (*write)(std::time_t, char*), char* area) {
  if (!in_range(full_year(value), value)) {
    area[0] = '\0';
    return;
  }
  write(minute_of(seconds_of(value)) + extra, area);
}

}  // namespace

}  // namespace pki::dn

extern "C" MORV_EXPORT long _GetUTCGap(void) noexcept {
  std::time_t now = pki::common::now();
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

extern "C" MORV_EXPORT int32_t ASN_gettimezonInfo(void) noexcept { return static_cast<int32_t>(_GetUTCGap()); }

extern "C" MORV_EXPORT time_t ASN_utc2time(const TimeValue* value) noexcept {
  return value == nullptr ? static_cast<time_t>(-1) : pki::dn::seconds_of(*value);
}

extern "C" MORV_EXPORT time_t ASN_general2time(const TimeValue* value) noexcept {
  // A GeneralizedTime holds its four-digit year: no window for years below 100.
  return value == nullptr ? static_cast<time_t>(-1) : pki::dn::seconds_at(value->year, *value);
}

extern "C" MORV_EXPORT int ASN_time2utc(time_t t, TimeValue* out) noexcept { return pki::dn::fill(t, out, true); }

extern "C" MORV_EXPORT int ASN_time2general(time_t t, TimeValue* out) noexcept {
  return pki::dn::fill(t, out, false);
}

extern "C" MORV_EXPORT time_t str2time(const char* text) noexcept {
  e_errno = static_cast<int32_t>(ASN_ERR_TIME);
  if (text == nullptr) return -1;
  char copy[30] = {};
  std::strncpy(copy, text, sizeof copy - 1);
  long fields[5] = {};
  int count = 0;
  char* save = nullptr;
  for (char* piece = strtok_r(copy, "-: ", &save); piece != nullptr && count < 5;
       piece = strtok_r(nullptr, "-: ", &save)) {
    fields[count++] = std::strtol(piece, nullptr, 10);
  }
  if (count < 5) return -1;
  std::tm tm{};
  tm.tm_year = static_cast<int>(fields[0] - 1900);
  tm.tm_mon = static_cast<int>(fields[1] - 1);
  tm.tm_mday = static_cast<int>(fields[2]);
  tm.tm_hour = static_cast<int>(fields[3]);
  tm.tm_min = static_cast<int>(fields[4]);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return -1;
  e_errno = 0;
  return t;
}

extern "C" MORV_EXPORT int ASN_utc2str(const TimeValue* start, const TimeValue* end, char** from, char** to) noexcept {
  if (start == nullptr || end == nullptr || from == nullptr || to == nullptr) return -1;
  // The start is shown at the beginning of its minute, the end at the last
  // second of its minute.
  pki::dn::show(*start, 0, pki::dn::write_local, pki::dn::g_from_text);
  pki::dn::show(*end, 59, pki::dn::write_local, pki::dn::g_to_text);
  *from = pki::dn::g_from_text;
  *to = pki::dn::g_to_text;
  e_errno = 0;
  return 0;
}

extern "C" MORV_EXPORT int ASN_gmtime2str(const TimeValue* value, char** out) noexcept {
  if (value == nullptr || out == nullptr) return -1;
  pki::dn::show(*value, 9 * 3600, pki::dn::write_utc, pki::dn::g_korea_text);
  *out = pki::dn::g_korea_text;
  e_errno = 0;
  return 0;
}
