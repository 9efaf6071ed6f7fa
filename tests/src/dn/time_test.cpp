// Certificate times: the two-digit-year window, GeneralizedTime years,
// seconds against timegm, display texts in two time zones, and the clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "bvapi/asn.h"
#include "bvapi/dn.h"
#include "common/clock.h"
#include "utc.h"

namespace {

TimeValue tv(int year, int month, int day, int hour, int minute, int second) {
  TimeValue t{};
  t.year = static_cast<int16_t>(year);
  t.month = static_cast<int16_t>(month);
  t.day = static_cast<int16_t>(day);
  t.hour = static_cast<int16_t>(hour);
  t.minute = static_cast<int16_t>(minute);
  t.second = static_cast<int16_t>(second);
  t.utc = 1;
  return t;
}

using morv_test::gm;

// Sets the process's time zone for one test and restores it.
class ZoneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_old.empty()) unsetenv("TZ");
    else setenv("TZ", m_old.c_str(), 1);
    tzset();
  }
  void zone(const char* name) {
    if (!m_saved) {
      const char* old = std::getenv("TZ");
      m_old = old != nullptr ? old : "";
      m_saved = true;
    }
    setenv("TZ", name, 1);
    tzset();
  }

 private:
  bool m_saved = false;
  std::string m_old;
};

TEST(TimeTest, UtcTimeYearsFollowTheRfc5280Window) {
  struct Case {
    int yy, year;
  } cases[] = {{0, 2000}, {25, 2025}, {49, 2049}, {50, 1950}, {70, 1970}, {71, 1971}, {99, 1999}};
  for (const auto& c : cases) {
    TimeValue t = tv(c.yy, 3, 2, 14, 59, 59);
    EXPECT_EQ(ASN_utc2time(&t), gm(c.year, 3, 2, 14, 59, 59)) << c.yy;
  }
  // A known answer: 250302000000Z.
  TimeValue t = tv(25, 3, 2, 0, 0, 0);
  EXPECT_EQ(ASN_utc2time(&t), 1740873600);
  EXPECT_EQ(ASN_utc2time(nullptr), -1);
}

TEST(TimeTest, GeneralizedTimeKeepsItsYear) {
  for (int year : {1950, 1969, 2038, 2049, 2050, 2099, 2200}) {
    TimeValue t = tv(year, 6, 30, 14, 59, 59);
    EXPECT_EQ(ASN_general2time(&t), gm(year, 6, 30, 14, 59, 59)) << year;
    EXPECT_EQ(ASN_utc2time(&t), gm(year, 6, 30, 14, 59, 59)) << year;
  }
  // Years below 100 of a GeneralizedTime are those years, not the UTCTime
  // window's: "00491231235959Z" ended long ago.
  for (int year : {1, 49, 50, 99}) {
    TimeValue t = tv(year, 12, 31, 23, 59, 59);
    EXPECT_EQ(ASN_general2time(&t), gm(year, 12, 31, 23, 59, 59)) << year;
  }
  // Leap days.
  TimeValue leap = tv(2024, 2, 29, 12, 0, 0);
  EXPECT_EQ(ASN_general2time(&leap), gm(2024, 2, 29, 12, 0, 0));
}

TEST(TimeTest, SecondsBackToRecords) {
  for (time_t t : {gm(1999, 12, 31, 23, 59, 58), gm(2000, 1, 1, 0, 0, 0), gm(2049, 7, 4, 1, 2, 3)}) {
    TimeValue u{}, g{};
    EXPECT_EQ(ASN_time2utc(t, &u), u.second);
    EXPECT_EQ(ASN_time2general(t, &g), g.second);
    EXPECT_EQ(u.utc, 1);
    EXPECT_LT(u.year, 100);
    EXPECT_GE(g.year, 1999);
    EXPECT_EQ(ASN_utc2time(&u), t);
    EXPECT_EQ(ASN_general2time(&g), t);
  }
  EXPECT_EQ(ASN_time2utc(0, nullptr), -1);
}

TEST_F(ZoneTest, ValidityTextsInSeoulAndUtc) {
  // u01: 250302000000Z to 450301145959Z; u03's end is the GeneralizedTime
  // 20500630145959Z.
  TimeValue from = tv(25, 3, 2, 0, 0, 0);
  TimeValue to = tv(45, 3, 1, 14, 59, 59);
  TimeValue to2050 = tv(2050, 6, 30, 14, 59, 59);
  char* a = nullptr;
  char* b = nullptr;
  zone("Asia/Seoul");
  ASSERT_EQ(ASN_utc2str(&from, &to, &a, &b), 0);
  EXPECT_STREQ(a, "2025-03-02 09:00:00");
  EXPECT_STREQ(b, "2045-03-01 23:59:59");
  ASSERT_EQ(ASN_utc2str(&from, &to2050, &a, &b), 0);
  EXPECT_STREQ(b, "2050-06-30 23:59:59");
  zone("UTC");
  ASSERT_EQ(ASN_utc2str(&from, &to, &a, &b), 0);
  EXPECT_STREQ(a, "2025-03-02 00:00:00");
  EXPECT_STREQ(b, "2045-03-01 14:59:59");
  // The start shows the start of its minute, the end the end of its minute;
  // UTCTime 50 is 1950 and 49 is 2049.
  TimeValue odd_from = tv(50, 1, 1, 0, 0, 30);
  TimeValue odd_to = tv(49, 12, 31, 23, 58, 5);
  ASSERT_EQ(ASN_utc2str(&odd_from, &odd_to, &a, &b), 0);
  EXPECT_STREQ(a, "1950-01-01 00:00:00");
  EXPECT_STREQ(b, "2049-12-31 23:58:59");
  EXPECT_EQ(ASN_utc2str(nullptr, &to, &a, &b), -1);
}

// A record with a field out of range names no date: its display text is
// empty, never the date its fields would be carried into; the other record
// of the pair is shown as usual. 29 February is a date in leap years only.
TEST_F(ZoneTest, FieldsOutOfRangeShowNoDate) {
  zone("UTC");
  struct Case {
    TimeValue value;
    const char* text;  // ASN_utc2str's end text; empty: no date
  } cases[] = {
      {tv(24, 99, 11, 0, 0, 0), ""},          {tv(24, 13, 1, 0, 0, 0), ""},
      {tv(24, 0, 1, 0, 0, 0), ""},            {tv(25, 6, 0, 10, 0, 0), ""},
      {tv(25, 6, 31, 0, 0, 0), ""},           {tv(25, 6, 99, 0, 0, 0), ""},
      {tv(25, 2, 29, 12, 0, 0), ""},          {tv(2100, 2, 29, 12, 0, 0), ""},
      {tv(25, 6, 12, 24, 0, 0), ""},          {tv(25, 6, 12, 99, 0, 0), ""},
      {tv(25, 6, 15, 0, 60, 0), ""},          {tv(25, 6, 15, 0, 0, 60), ""},
      {tv(24, 2, 29, 12, 0, 0), "2024-02-29 12:00:59"},
      {tv(2000, 2, 29, 23, 59, 59), "2000-02-29 23:59:59"},
      {tv(25, 12, 31, 23, 59, 59), "2025-12-31 23:59:59"},
  };
  TimeValue start = tv(25, 3, 2, 0, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value.year) + "-" + std::to_string(c.value.month) + "-" +
                 std::to_string(c.value.day) + " " + std::to_string(c.value.hour) + ":" +
                 std::to_string(c.value.minute) + ":" + std::to_string(c.value.second));
    char* a = nullptr;
    char* b = nullptr;
    ASSERT_EQ(ASN_utc2str(&start, &c.value, &a, &b), 0);
    EXPECT_STREQ(a, "2025-03-02 00:00:00");
    EXPECT_STREQ(b, c.text);
    ASSERT_EQ(ASN_utc2str(&c.value, &start, &a, &b), 0);
    EXPECT_EQ(a[0] == '\0', c.text[0] == '\0');
    char* korea = nullptr;
    ASSERT_EQ(ASN_gmtime2str(&c.value, &korea), 0);
    EXPECT_EQ(korea[0] == '\0', c.text[0] == '\0');
  }
}

TEST_F(ZoneTest, KoreanTimeWhateverTheZone) {
  TimeValue t = tv(25, 3, 2, 20, 30, 45);
  for (const char* z : {"UTC", "Asia/Seoul", "America/New_York"}) {
    zone(z);
    char* out = nullptr;
    ASSERT_EQ(ASN_gmtime2str(&t, &out), 0);
    EXPECT_STREQ(out, "2025-03-03 05:30:00") << z;
  }
}

TEST_F(ZoneTest, TextToTimeIsLocalWithoutSeconds) {
  zone("Asia/Seoul");
  EXPECT_EQ(str2time("2025-03-02 09:00:37"), gm(2025, 3, 2, 0, 0, 0));
  EXPECT_EQ(e_errno, 0);
  EXPECT_EQ(str2time("2025-03-02 09:01"), gm(2025, 3, 2, 0, 1, 0));
  EXPECT_EQ(str2time("2025-03-02"), -1);
  EXPECT_EQ(e_errno, 28001);
  EXPECT_EQ(str2time(nullptr), -1);
}

TEST_F(ZoneTest, ZoneOffsetsComeFromTheOneClock) {
  pki::common::FixedNow fixed(gm(2025, 7, 1, 0, 0, 0));
  zone("Asia/Seoul");
  EXPECT_EQ(_GetUTCGap(), 32400);
  EXPECT_EQ(ASN_gettimezonInfo(), 32400);
  zone("UTC");
  EXPECT_EQ(_GetUTCGap(), 0);
  zone("America/New_York");  // daylight saving time in July
  EXPECT_EQ(ASN_gettimezonInfo(), -4 * 3600);
}

}  // namespace
