// Calendar times in UTC for tests.
#ifndef MORV_TESTS_SUPPORT_UTC_H
#define MORV_TESTS_SUPPORT_UTC_H

#include <ctime>

namespace morv_test {

// gm: seconds since 1970 of a UTC calendar time (fields as written, month
// 1-12), through the C library's timegm.
inline time_t gm(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

}  // namespace morv_test

#endif  // MORV_TESTS_SUPPORT_UTC_H
