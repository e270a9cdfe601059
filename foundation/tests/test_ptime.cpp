// Tests of the date and time module: calendar arithmetic, local/UTC
// conversions across daylight-saving changes, packed records and their text,
// date texts, clocks, sleeps and vqd_delay.
#include "foundation/ptime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <string>

#include "foundation/diag.h"
#include "platform/base.h"

namespace {

// month 1-12 in the table, as people write dates.
PTime make(int year, int month, int day, int hour, int minute, int second, int local) {
  return PTime{second, minute, hour, day, month - 1, year - 1900, local};
}

std::string describe(const PTime& t) {
  char text[96];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
           t.tm_is_local ? "local" : "UTC");
  return text;
}

ZelPackedTime packed(int year, int month, int day, int hour, int minute, int second,
                     int16_t zone = ZEL_NO_ZONE) {
  ZelPackedTime p = {};
  p.tm_sec = static_cast<int8_t>(second);
  p.tm_min = static_cast<int8_t>(minute);
  p.tm_hour = static_cast<int8_t>(hour);
  p.tm_mday = static_cast<int8_t>(day);
  p.tm_mon = static_cast<int8_t>(month - 1);
  p.tm_year = static_cast<int16_t>(year - 1900);
  p.zone = zone;
  return p;
}

std::string narrow(const ZelWchar* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

// The real-time clock to the second. time() may read a coarser clock that
// lags the system time by a few milliseconds at a second's turn.
time_t clock_now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// The CPU time this process has used, in milliseconds.
int64_t cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - since)
      .count();
}

// The zone names fall back to their POSIX rules where no zone database is
// installed.
const char* zone_setting(const char* name) {
  struct Rule {
    const char* name;
    const char* posix;
  };
  static const Rule rules[] = {{"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
                               {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"}};
  for (const Rule& r : rules) {
    if (std::string(name) == r.name) {
      return std::filesystem::exists(std::string("/usr/share/zoneinfo/") + name) ? name
                                                                                   : r.posix;
    }
  }
  return name;
}

// A local time past the last year the system's conversions can hold.
PTime unconvertible_local() {
  PTime t = make(2000, 12, 31, 47, 0, 0, 1);
  t.tm_year = INT_MAX;
  return t;
}

// Pins TZ for a test and puts the former setting back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char value[256] = "";
    had_zone_ = GetEnvironmentVariableA("TZ", value, sizeof value) > 0;
    saved_ = value;
    use_zone("Europe/Berlin");
  }
  void TearDown() override {
    SetEnvironmentVariableA("TZ", had_zone_ ? saved_.c_str() : nullptr);
    tzset();
  }
  static void use_zone(const char* name) {
    SetEnvironmentVariableA("TZ", zone_setting(name));
    tzset();
  }

 private:
  bool had_zone_ = false;
  std::string saved_;
};

}  // namespace

// ---- Calendar arithmetic ----

TEST(PtimeCalendar, SecondsOfUtcFields) {
  struct Case {
    PTime time;
    int64_t seconds;
  };
  const Case cases[] = {
      {make(1970, 1, 1, 0, 0, 0, 0), 0},
      {make(1970, 1, 2, 1, 1, 1, 0), 86400 + 3661},
      {make(2000, 3, 1, 0, 0, 0, 0), 951868800},
      {make(2000, 2, 29, 12, 0, 0, 0), 951825600},
      {make(1969, 12, 31, 0, 0, 0, 0), 0},
      {make(1900, 1, 1, 0, 0, 0, 0), 0},
      {make(2038, 1, 19, 3, 14, 8, 0), 2147483648LL},
      {make(2100, 3, 1, 0, 0, 0, 0), 4107542400LL},
      {make(2000, 3, 1, 0, 0, 0, 1), 951868800},  // the local flag is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.time));
    EXPECT_EQ(ptime_to_seconds_utc(&c.time), c.seconds);
  }
}

TEST(PtimeCalendar, LeapYearsAndDaysOfTheYear) {
  struct LeapCase {
    int32_t year;
    int leap;
  };
  for (const LeapCase c : {LeapCase{2000, 1}, LeapCase{1900, 0}, LeapCase{2024, 1},
                           LeapCase{2023, 0}, LeapCase{2100, 0}, LeapCase{2400, 1}}) {
    EXPECT_EQ(zel_is_leap_year(c.year), c.leap) << c.year;
  }
  struct DayCase {
    int32_t year, month, day, index;
  };
  const DayCase days[] = {{2023, 0, 1, 0},    {2000, 2, 1, 60},   {1999, 2, 1, 59},
                          {1900, 2, 1, 59},   {2024, 11, 31, 365}, {2023, 11, 31, 364},
                          {2024, 1, 29, 59}};
  for (const DayCase& c : days) {
    EXPECT_EQ(ptime_day_of_year(c.year, c.month, c.day), c.index)
        << c.year << "/" << c.month << "/" << c.day;
  }
}

TEST(PtimeCalendar, FromSeconds) {
  struct Case {
    int64_t seconds;
    PTime time;
  };
  const Case cases[] = {
      {0, make(1970, 1, 1, 0, 0, 0, 0)},
      {951868800, make(2000, 3, 1, 0, 0, 0, 0)},
      {2147483648LL, make(2038, 1, 19, 3, 14, 8, 0)},
      {4107542400LL + 59, make(2100, 3, 1, 0, 0, 59, 0)},
      {-5, PTime{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    PTime out = make(1999, 9, 9, 9, 9, 9, 1);
    ptime_from_seconds(&out, c.seconds);
    EXPECT_EQ(describe(out), describe(c.time));
    EXPECT_EQ(out.tm_is_local, 0);
  }
  ptime_from_seconds(nullptr, 100);  // nothing to fill
}

TEST(PtimeCalendar, FromTmAndCopy) {
  tm fields = {};
  fields.tm_year = 124;
  fields.tm_mon = 6;
  fields.tm_mday = 15;
  fields.tm_hour = 13;
  fields.tm_min = 14;
  fields.tm_sec = 15;
  PTime record;
  ptime_from_tm(&fields, &record, 1);
  EXPECT_EQ(describe(record), describe(make(2024, 7, 15, 13, 14, 15, 1)));
  ptime_from_tm(nullptr, &record, 0);
  EXPECT_EQ(describe(record), describe(PTime{}));

  PTime copy;
  const PTime source = make(2040, 2, 29, 1, 2, 3, 1);
  EXPECT_EQ(ptime_copy(&source, &copy), 1);
  EXPECT_EQ(describe(copy), describe(source));
  EXPECT_EQ(ptime_copy(nullptr, &copy), 0);
}

// ---- Conversions ----

// One instant as UTC and as local time in a zone. `both_ways` is false where
// the local time is the first pass of a repeated hour: a local record does
// not say which pass it means, and reads back as the second (standard time).
struct ZoneCase {
  const char* zone;
  PTime utc;
  PTime local;
  bool both_ways;
};

TEST_F(ZoneTest, ConversionsAcrossDaylightSavingChanges) {
  const ZoneCase cases[] = {
      // Berlin, spring: 02:00 CET becomes 03:00 CEST on 31 March 2024; both
      // sides of the change on one day, so that no day cache serves the other.
      {"Europe/Berlin", make(2024, 3, 31, 0, 59, 59, 0), make(2024, 3, 31, 1, 59, 59, 1), true},
      {"Europe/Berlin", make(2024, 3, 31, 1, 0, 0, 0), make(2024, 3, 31, 3, 0, 0, 1), true},
      {"Europe/Berlin", make(2024, 3, 31, 20, 0, 0, 0), make(2024, 3, 31, 22, 0, 0, 1), true},
      {"Europe/Berlin", make(2024, 3, 30, 23, 30, 0, 0), make(2024, 3, 31, 0, 30, 0, 1), true},
      // Berlin, autumn: 03:00 CEST becomes 02:00 CET on 27 October 2024.
      {"Europe/Berlin", make(2024, 10, 27, 0, 30, 0, 0), make(2024, 10, 27, 2, 30, 0, 1), false},
      {"Europe/Berlin", make(2024, 10, 27, 1, 30, 0, 0), make(2024, 10, 27, 2, 30, 0, 1), true},
      {"Europe/Berlin", make(2024, 10, 27, 0, 59, 59, 0), make(2024, 10, 27, 2, 59, 59, 1),
       false},
      {"Europe/Berlin", make(2024, 10, 26, 23, 59, 59, 0), make(2024, 10, 27, 1, 59, 59, 1),
       true},
      {"Europe/Berlin", make(2024, 10, 27, 2, 0, 0, 0), make(2024, 10, 27, 3, 0, 0, 1), true},
      {"Europe/Berlin", make(2024, 10, 26, 22, 0, 0, 0), make(2024, 10, 27, 0, 0, 0, 1), true},
      // Ordinary days, twice each (the second conversion of a day is cached).
      {"Europe/Berlin", make(2024, 1, 15, 11, 0, 0, 0), make(2024, 1, 15, 12, 0, 0, 1), true},
      {"Europe/Berlin", make(2024, 1, 15, 22, 59, 0, 0), make(2024, 1, 15, 23, 59, 0, 1), true},
      {"Europe/Berlin", make(2024, 7, 15, 10, 0, 0, 0), make(2024, 7, 15, 12, 0, 0, 1), true},
      {"Europe/Berlin", make(2024, 7, 14, 22, 0, 0, 0), make(2024, 7, 15, 0, 0, 0, 1), true},
      // After 2038.
      {"Europe/Berlin", make(2040, 7, 1, 10, 0, 0, 0), make(2040, 7, 1, 12, 0, 0, 1), true},
      {"Europe/Berlin", make(2040, 12, 1, 10, 0, 0, 0), make(2040, 12, 1, 11, 0, 0, 1), true},
      {"Europe/Berlin", make(2099, 6, 30, 22, 30, 0, 0), make(2099, 7, 1, 0, 30, 0, 1), true},
      // The same day in another zone must not take Berlin's offset.
      {"America/New_York", make(2099, 7, 1, 4, 30, 0, 0), make(2099, 7, 1, 0, 30, 0, 1), true},
      {"America/New_York", make(2024, 7, 15, 16, 0, 0, 0), make(2024, 7, 15, 12, 0, 0, 1), true},
      // New York: 02:00 EST becomes 03:00 EDT on 10 March 2024, and 02:00 EDT
      // becomes 01:00 EST on 3 November 2024.
      {"America/New_York", make(2024, 3, 10, 6, 59, 59, 0), make(2024, 3, 10, 1, 59, 59, 1),
       true},
      {"America/New_York", make(2024, 3, 10, 7, 0, 0, 0), make(2024, 3, 10, 3, 0, 0, 1), true},
      {"America/New_York", make(2024, 11, 3, 5, 30, 0, 0), make(2024, 11, 3, 1, 30, 0, 1),
       false},
      {"America/New_York", make(2024, 11, 3, 6, 30, 0, 0), make(2024, 11, 3, 1, 30, 0, 1), true},
      {"America/New_York", make(2024, 11, 3, 7, 0, 0, 0), make(2024, 11, 3, 2, 0, 0, 1), true},
      {"America/New_York", make(2038, 1, 19, 3, 14, 8, 0), make(2038, 1, 18, 22, 14, 8, 1),
       true},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + describe(c.utc));
    use_zone(c.zone);
    PTime out;
    ASSERT_EQ(ptime_to_local(&c.utc, &out), 1);
    EXPECT_EQ(describe(out), describe(c.local));
    if (c.both_ways) {
      ASSERT_EQ(ptime_to_utc(&c.local, &out), 1);
      EXPECT_EQ(describe(out), describe(c.utc));
      EXPECT_EQ(ptime_to_seconds(&c.local), ptime_to_seconds_utc(&c.utc));
      EXPECT_EQ(ptime_compare(&c.local, &c.utc), 0);
    }
    EXPECT_EQ(ptime_to_seconds(&c.utc), ptime_to_seconds_utc(&c.utc));
  }
}

TEST_F(ZoneTest, DifferencesAcrossAChange) {
  struct Case {
    PTime later, earlier;
    int64_t seconds;
  };
  const Case cases[] = {
      // One second of local time that skips the missing hour.
      {make(2024, 3, 31, 3, 0, 0, 1), make(2024, 3, 31, 1, 59, 59, 1), 1},
      // A local day of 23 hours.
      {make(2024, 4, 1, 0, 0, 0, 1), make(2024, 3, 31, 0, 0, 0, 1), 23 * 3600},
      // A local day of 25 hours.
      {make(2024, 10, 28, 0, 0, 0, 1), make(2024, 10, 27, 0, 0, 0, 1), 25 * 3600},
      {make(2040, 7, 1, 12, 0, 0, 1), make(2040, 7, 1, 10, 0, 0, 0), 0},
      {make(2040, 7, 1, 12, 0, 0, 0), make(2040, 7, 1, 12, 0, 0, 1), 7200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.later) + " - " + describe(c.earlier));
    EXPECT_EQ(ptime_diff_seconds(&c.later, &c.earlier), c.seconds);
    EXPECT_EQ(ptime_diff_seconds(&c.earlier, &c.later), -c.seconds);
  }
  const PTime any = make(2024, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(ptime_diff_seconds(nullptr, &any), 0);
  EXPECT_EQ(ptime_diff_seconds(&any, nullptr), 0);
  EXPECT_EQ(ptime_to_seconds(nullptr), -1);
}

TEST_F(ZoneTest, EarlyDatesAreOnlyRelabelled) {
  struct Case {
    PTime source;
    int to_local;
  };
  const Case cases[] = {
      {make(1970, 1, 1, 12, 0, 0, 0), 1},
      {make(1970, 1, 1, 23, 30, 0, 1), 0},
      {make(1969, 12, 31, 23, 0, 0, 0), 1},
      {make(1901, 6, 1, 0, 0, 0, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.source));
    PTime out;
    ASSERT_EQ(c.to_local ? ptime_to_local(&c.source, &out) : ptime_to_utc(&c.source, &out), 1);
    PTime expected = c.source;
    expected.tm_is_local = c.to_local;
    EXPECT_EQ(describe(out), describe(expected));
  }
  // The day after converts.
  const PTime second_day = make(1970, 1, 2, 12, 0, 0, 0);
  PTime out;
  ASSERT_EQ(ptime_to_local(&second_day, &out), 1);
  EXPECT_EQ(describe(out), describe(make(1970, 1, 2, 13, 0, 0, 1)));
}

TEST_F(ZoneTest, ConversionArguments) {
  const PTime utc = make(2024, 7, 15, 10, 0, 0, 0);
  PTime out = make(2000, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(ptime_to_local(nullptr, &out), 0);
  EXPECT_EQ(ptime_to_utc(&utc, nullptr), 0);
  // A record of the wanted kind is copied.
  ASSERT_EQ(ptime_to_utc(&utc, &out), 1);
  EXPECT_EQ(describe(out), describe(utc));
  // Source and destination may be one record.
  PTime same = utc;
  ASSERT_EQ(ptime_to_local(&same, &same), 1);
  EXPECT_EQ(describe(same), describe(make(2024, 7, 15, 12, 0, 0, 1)));
  // A time the system cannot convert fails.
  const PTime huge = unconvertible_local();
  EXPECT_EQ(ptime_to_utc(&huge, &out), 0);
  EXPECT_EQ(ptime_to_seconds(&huge), -1);
}

TEST_F(ZoneTest, Compare) {
  struct Case {
    PTime a, b;
    int sign;
  };
  const Case cases[] = {
      {make(2024, 7, 15, 12, 0, 0, 1), make(2024, 7, 15, 10, 0, 0, 0), 0},
      {make(2024, 7, 15, 10, 0, 0, 0), make(2024, 7, 15, 12, 0, 0, 1), 0},
      {make(2024, 7, 15, 12, 0, 0, 1), make(2024, 7, 15, 10, 0, 1, 0), -1},
      {make(2024, 7, 15, 10, 0, 1, 0), make(2024, 7, 15, 12, 0, 0, 1), 1},
      {make(2025, 1, 1, 0, 0, 0, 0), make(2024, 12, 31, 23, 59, 59, 0), 1},
      {make(2024, 2, 1, 0, 0, 0, 1), make(2024, 3, 1, 0, 0, 0, 1), -1},
      {make(2024, 3, 2, 0, 0, 0, 1), make(2024, 3, 1, 23, 0, 0, 1), 1},
      {make(2041, 3, 1, 5, 6, 7, 1), make(2041, 3, 1, 5, 6, 7, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
    const int result = ptime_compare(&c.a, &c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// Fields far apart must not wrap the difference into the wrong sign.
TEST(PtimeCompare, FarApartFieldsKeepTheSign) {
  struct Case {
    int32_t year_a, year_b, sec_a, sec_b;
    int sign;
  };
  const Case cases[] = {
      {INT_MAX, -1, 0, 0, 1},
      {INT_MIN, 1, 0, 0, -1},
      {100, 100, INT_MAX, INT_MIN, 1},
      {100, 100, INT_MIN, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year_a << "/" << c.sec_a << " vs " << c.year_b << "/"
                                    << c.sec_b);
    PTime a = make(2000, 1, 1, 0, 0, 0, 0);
    PTime b = a;
    a.tm_year = c.year_a;
    b.tm_year = c.year_b;
    a.tm_sec = c.sec_a;
    b.tm_sec = c.sec_b;
    const int result = ptime_compare(&a, &b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST_F(ZoneTest, CompareReportsBadArguments) {
  zel_set_error_print(1);
  const PTime utc = make(2024, 7, 15, 10, 0, 0, 0);
  const PTime unconvertible = unconvertible_local();
  struct Case {
    const PTime *a, *b;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, &utc, "bad parameters"},
      {&utc, nullptr, "bad parameters"},
      {&unconvertible, &utc, "tm_is_local should be the same for time1 and time2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ptime_compare(c.a, c.b), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("FATAL ERROR in ptime_compare"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
  zel_set_error_print(0);
}

// ---- The current time ----

TEST_F(ZoneTest, NowWithTheClockOffset) {
  PTime record;
  EXPECT_EQ(ptime_now_utc(&record), &record);
  EXPECT_EQ(record.tm_is_local, 0);
  const int64_t now = time(nullptr);
  EXPECT_NEAR(static_cast<double>(ptime_to_seconds_utc(&record)), static_cast<double>(now), 2);

  PTime* own = ptime_now_local(nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->tm_is_local, 1);
  EXPECT_EQ(ptime_now_local(nullptr), own);  // the function's own record
  EXPECT_NE(ptime_now_utc(nullptr), own);
  EXPECT_NEAR(static_cast<double>(ptime_to_seconds(own)), static_cast<double>(now), 2);

  // An offset of 20 years reaches past 2038.
  const int64_t years20 = 20LL * 365 * 86400;
  ptime_set_clock_offset(years20);
  ASSERT_NE(ptime_now_utc(&record), nullptr);
  EXPECT_NEAR(static_cast<double>(ptime_to_seconds_utc(&record)),
              static_cast<double>(now + years20), 2);
  ASSERT_NE(ptime_now_local(&record), nullptr);
  EXPECT_NEAR(static_cast<double>(ptime_to_seconds(&record)), static_cast<double>(now + years20),
              2);
  // A clock at or before 1970 gives nothing.
  ptime_set_clock_offset(-(now + 100));
  EXPECT_EQ(ptime_now_utc(&record), nullptr);
  EXPECT_EQ(ptime_now_local(nullptr), nullptr);
  EXPECT_EQ(ptime_set_clock_offset(0), 0);
}

// ---- Month names ----

TEST(PtimeMonths, NumbersFromNames) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {
      {"jan", 1},  {"FEB", 2}, {"Mar", 3},  {"apr", 4},   {"may", 5},   {"jun", 6},
      {"jul", 7},  {"Aug", 8}, {"sep", 9},  {"oct", 10},  {"nov", 11},  {"dec", 12},
      {"Jly", 7},  {"june", 6}, {"Ma", 5},  {"A", 8},     {"xyz", 0},   {"", 0},
      {"September", 9},
  };
  for (const Case& c : cases) {
    // The literal itself: the name is read, never written.
    EXPECT_EQ(zel_month_number(c.name), c.number) << c.name;
  }
  char text[] = "jun";
  EXPECT_EQ(zel_month_number(text), 6);
  EXPECT_STREQ(text, "jun");
  EXPECT_EQ(zel_month_number(nullptr), 0);
}

TEST(PtimeMonths, Abbreviations) {
  struct Case {
    int32_t month;
    const char* name;
  };
  for (const Case c : {Case{1, "JAN"}, Case{2, "FEB"}, Case{6, "JUN"}, Case{12, "DEC"},
                       Case{0, "???"}, Case{13, "???"}, Case{-1, "???"}}) {
    EXPECT_STREQ(zel_month_abbrev(c.month), c.name) << c.month;
  }
}

// ---- Date texts ----

TEST_F(ZoneTest, DateAndTimestampTexts) {
  ZelWchar date[ZEL_DATE_TEXT_UNITS];
  ZelWchar stamp[ZEL_DATE_TEXT_UNITS];
  time_t before = 0, after = 0;
  do {  // both texts and the reference within one second
    before = clock_now();
    EXPECT_EQ(zel_date_text(date), date);
    EXPECT_EQ(zel_timestamp_text(stamp), stamp);
    after = clock_now();
  } while (before != after);
  tm local;
  localtime_r(&before, &local);
  char expected[64];
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  snprintf(expected, sizeof expected, "%2d-%s-%02d %02d:%02d:%02d", local.tm_mday,
           months[local.tm_mon], local.tm_year % 100, local.tm_hour, local.tm_min,
           local.tm_sec);
  EXPECT_EQ(narrow(date), expected);
  snprintf(expected, sizeof expected, "%02d%02d%02d.%02d%02d%02d", local.tm_year % 100,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_EQ(narrow(stamp), expected);
  EXPECT_EQ(zel_date_text(nullptr), nullptr);
}

// ---- Packed records ----

TEST(PtimePacked, TextRoundTrip) {
  struct Case {
    ZelPackedTime time;
    const char* text;
  };
  const Case cases[] = {
      {packed(1997, 12, 5, 8, 3, 9), "5-Dec-97 08:03:09"},
      {packed(1997, 1, 31, 23, 59, 59), "31-Jan-97 23:59:59"},
      {packed(1900, 1, 1, 0, 0, 0), "1-Jan-00 00:00:00"},
      {packed(1999, 6, 30, 12, 0, 0), "30-Jun-99 12:00:00"},
      {packed(2000, 2, 29, 12, 0, 0), "29-Feb-2000 12:00:00"},
      {packed(2031, 12, 5, 8, 3, 9), "5-Dec-2031 08:03:09"},
      {packed(2105, 7, 4, 1, 2, 3), "4-Jul-2105 01:02:03"},
      {packed(1850, 9, 1, 6, 7, 8), "1-Sep-1850 06:07:08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[ZEL_PACKED_TIME_TEXT_SIZE];
    EXPECT_EQ(zel_packed_time_to_text(&c.time, text), 0);
    EXPECT_STREQ(text, c.text);
    ZelPackedTime back = {};
    back.zone = ZEL_NO_ZONE;
    EXPECT_EQ(zel_packed_time_from_text(text, &back), 1);
    EXPECT_EQ(memcmp(&back, &c.time, sizeof back), 0);
  }
  // A month outside 0-11 is not looked up past the table.
  ZelPackedTime odd = packed(1997, 1, 5, 8, 3, 9);
  odd.tm_mon = 12;
  char text[ZEL_PACKED_TIME_TEXT_SIZE];
  zel_packed_time_to_text(&odd, text);
  EXPECT_STREQ(text, "5-\?\?\?-97 08:03:09");
}

TEST(PtimePacked, ReadingTexts) {
  struct Case {
    const char* text;
    int result;
    int year, month, day;  // month 1-12; checked when the result is 1
  };
  const Case cases[] = {
      {"5-Dec-97 08:03:09", 1, 1997, 12, 5},
      {"5-dec-97 08:03:09", 1, 1997, 12, 5},
      {"5-Dec-105 08:03:09", 1, 2005, 12, 5},  // the older three-digit form
      {"5-Dec-2040 08:03:09", 1, 2040, 12, 5},
      {"5-Xyz-97 08:03:09", 0, 0, 0, 0},
      {"5-Dec-97", 0, 0, 0, 0},
      {"garbage", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelPackedTime record = {};
    EXPECT_EQ(zel_packed_time_from_text(c.text, &record), c.result);
    if (c.result == 1) {
      EXPECT_EQ(record.tm_year, c.year - 1900);
      EXPECT_EQ(record.tm_mon, c.month - 1);
      EXPECT_EQ(record.tm_mday, c.day);
      EXPECT_EQ(record.tm_hour, 8);
      EXPECT_EQ(record.tm_min, 3);
      EXPECT_EQ(record.tm_sec, 9);
    }
  }
  ZelPackedTime record = {};
  EXPECT_EQ(zel_packed_time_from_text(nullptr, &record), 0);
  EXPECT_EQ(zel_packed_time_from_text("5-Dec-97 08:03:09", nullptr), 0);
}

TEST(PtimePacked, Seconds) {
  struct Case {
    ZelPackedTime time;
    int64_t seconds;
  };
  const Case cases[] = {
      {packed(2000, 3, 1, 0, 0, 0), 951868800},
      {packed(1970, 1, 1, 0, 0, 0), 0},
      {packed(2000, 3, 1, 0, 0, 0, 60), 951868800 + 3600},
      {packed(2000, 3, 1, 0, 0, 0, -90), 951868800 - 5400},
      {packed(2038, 1, 19, 3, 14, 8), 2147483648LL},
      {packed(2100, 3, 1, 0, 0, 0), 4107542400LL},
      {packed(1969, 12, 31, 23, 59, 59), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(zel_packed_time_to_seconds(&c.time), c.seconds);
  }
  EXPECT_EQ(zel_packed_time_to_seconds(nullptr), -1);
  EXPECT_EQ(zel_get_zone_minutes(), ZEL_NO_ZONE);
}

TEST(PtimePacked, FieldCopies) {
  tm fields = {};
  fields.tm_year = 97;
  fields.tm_mon = 11;
  fields.tm_mday = 5;
  fields.tm_hour = 8;
  fields.tm_min = 3;
  fields.tm_sec = 9;
  fields.tm_isdst = 1;
  fields.tm_wday = 5;
  fields.tm_yday = 338;
  ZelPackedTime record = {};
  ASSERT_EQ(zel_packed_time_from_tm(&fields, &record), 1);
  ZelPackedTime expected = packed(1997, 12, 5, 8, 3, 9);
  expected.tm_isdst = 1;
  EXPECT_EQ(memcmp(&record, &expected, sizeof record), 0);

  tm back;
  ASSERT_EQ(zel_packed_time_to_tm(&record, &back), 1);
  EXPECT_EQ(back.tm_year, 97);
  EXPECT_EQ(back.tm_mon, 11);
  EXPECT_EQ(back.tm_mday, 5);
  EXPECT_EQ(back.tm_hour, 8);
  EXPECT_EQ(back.tm_min, 3);
  EXPECT_EQ(back.tm_sec, 9);
  EXPECT_EQ(back.tm_isdst, 1);
  EXPECT_EQ(back.tm_wday, -1);
  EXPECT_EQ(back.tm_yday, -1);

  ZelPackedTime copy = {};
  EXPECT_EQ(zel_packed_time_copy(&record, 12345, &copy), 1);
  EXPECT_EQ(memcmp(&copy, &record, sizeof copy), 0);

  EXPECT_EQ(zel_packed_time_from_tm(nullptr, &record), 0);
  EXPECT_EQ(zel_packed_time_from_tm(&fields, nullptr), 0);
  EXPECT_EQ(zel_packed_time_to_tm(nullptr, &back), 0);
  EXPECT_EQ(zel_packed_time_to_tm(&record, nullptr), 0);
  EXPECT_EQ(zel_packed_time_copy(nullptr, 0, &copy), 0);
  EXPECT_EQ(zel_packed_time_copy(&record, 0, nullptr), 0);
}

TEST_F(ZoneTest, PackedNow) {
  struct Case {
    int64_t seconds;
    ZelPackedTime local;
    int isdst;
  };
  const Case cases[] = {
      {951868800, packed(2000, 3, 1, 1, 0, 0), 0},
      {1721037600, packed(2024, 7, 15, 12, 0, 0), 1},
      {2224749600LL, packed(2040, 7, 1, 12, 0, 0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ZelPackedTime record = {};
    int64_t seconds = c.seconds;
    ASSERT_EQ(zel_packed_time_now(&record, &seconds), 1);
    EXPECT_EQ(seconds, c.seconds);
    ZelPackedTime expected = c.local;
    expected.tm_isdst = static_cast<int8_t>(c.isdst);
    EXPECT_EQ(memcmp(&record, &expected, sizeof record), 0);
  }
  // Without a time, or with 0, the system clock.
  ZelPackedTime record = {};
  int64_t seconds = 0;
  ASSERT_EQ(zel_packed_time_now(&record, &seconds), 1);
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 2);
  EXPECT_EQ(record.zone, ZEL_NO_ZONE);
  EXPECT_EQ(zel_packed_time_now(&record, nullptr), 1);
  EXPECT_EQ(zel_packed_time_now(nullptr, &seconds), 0);
}

// ---- Clocks ----

TEST(PtimeClock, TimeOfDayAndSeed) {
  ZelTimeval now = {};
  const int64_t before = clock_now();
  EXPECT_EQ(zel_gettimeofday(&now), 0);
  const double real = zel_time_now_seconds();
  const int64_t after = clock_now();
  EXPECT_GE(now.tv_sec, static_cast<int32_t>(before));
  EXPECT_LE(now.tv_sec, static_cast<int32_t>(after));
  EXPECT_GE(now.tv_usec, 0);
  EXPECT_LT(now.tv_usec, 1000000);
  EXPECT_EQ(now.tv_usec % 1000, 0);  // millisecond resolution
  EXPECT_GE(real, static_cast<double>(before));
  EXPECT_LT(real, static_cast<double>(after + 1));
  EXPECT_EQ(zel_gettimeofday(nullptr), -1);

  const int32_t seed = zel_time_seed();
  EXPECT_GE(seed, 0);
  EXPECT_LE(seed, 99999 * 4096 + 99999);
}

// ---- Sleeps ----

TEST(PtimeSleep, Usleep) {
  struct Case {
    int32_t microseconds;
    int64_t at_least_ms, below_ms;
  };
  const Case cases[] = {{0, 0, 50}, {999, 0, 50}, {-5, 0, 50}, {30000, 30, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microseconds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zel_usleep(c.microseconds), 1);
    const int64_t took = elapsed_ms(start);
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.below_ms);
  }
}

TEST(PtimeSleep, SleepSecondsAndMicroseconds) {
  struct Case {
    int32_t seconds, microseconds;
    int result;
    int64_t at_least_ms, below_ms;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 50},       {-1, 500, 0, 0, 50},  {0, -1, 0, 0, 50},
      {0, 500, 1, 1, 50},     {0, 1500, 1, 1, 50},  {0, 40000, 1, 40, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + "s " + std::to_string(c.microseconds) + "us");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zel_sleep_sec_usec(c.seconds, c.microseconds), c.result);
    const int64_t took = elapsed_ms(start);
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.below_ms);
  }
}

TEST(PtimeSleep, VqdDelay) {
  static const std::string warning = "vqd_delay: More than a 3 second delay requested.\n";
  struct Case {
    int32_t level, tenths;
    int result;
    bool warns;
    int64_t at_least_ms, below_ms;
  };
  const Case cases[] = {
      {0, -1, -1, false, 0, 50},
      {9029, 40, 0, true, 0, 50},   // these levels never wait
      {9129, 5, 0, false, 0, 50},
      {9229, 31, 0, true, 0, 50},
      {9329, 30, 0, false, 0, 50},
      {0, 1, 0, false, 100, 600},
      {73, 5, 0, false, 50, 500},    // hundredths at this level
      {73, 1000, 0, true, 300, 2000},  // capped at 30
  };
  const int32_t saved = zel_get_debug_level();
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.tenths));
    zel_set_debug_level(c.level);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const int64_t cpu_start = cpu_ms();
    const int result = vqd_delay(c.tenths);
    const int64_t took = elapsed_ms(start);
    const int64_t cpu = cpu_ms() - cpu_start;
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    zel_set_debug_level(saved);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(printed, c.warns ? warning : std::string());
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.below_ms);
    // The delay sleeps: a wait that spins would burn its whole length.
    EXPECT_LT(cpu, 20 + took / 5) << "CPU " << cpu << " ms in " << took << " ms";
  }
}
