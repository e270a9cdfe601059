// Date and time: PTime records with local/UTC conversions over the system's
// time conversions, packed records and their text, date texts, clocks, sleeps.
#include "foundation/ptime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "platform/base.h"

namespace {

// Month lengths with a leading 0: common years, then leap years.
constexpr int32_t kMonthDays[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
constexpr const char* kMonthUpper[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kMonthTitle[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

constexpr int32_t kEpochYear = 1970;
constexpr int32_t kTmYearBase = 1900;
constexpr int32_t kZoneKeySize = 128;

int64_t g_clock_offset = 0;
int g_dst_utc = -1;    // last DST flag found for UTC records, -1 unknown
int g_dst_local = -1;  // the same for local records

// One calendar day of local time whose offset from UTC was found. A day is
// served from here only when its offset holds over the whole day (no DST
// change inside it) and the zone setting is the one it was found under.
struct DayCache {
  int valid;
  int32_t mday, mon, year;
  int64_t offset;  // seconds to add to the fields read as UTC
  int isdst;
  char zone[kZoneKeySize];
};
DayCache g_local_day = {};

PTime g_now_utc = {};
PTime g_now_local = {};

int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Leap years among the years 1..y (0 for y <= 0 counts through floor_div).
int64_t leaps_through(int64_t y) {
  return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

// Days from 1 January 1970 to 1 January of the full year (negative before).
int64_t days_before_year(int64_t year) {
  return (year - kEpochYear) * ZEL_DAYS_PER_YEAR + leaps_through(year - 1) -
         leaps_through(kEpochYear - 1);
}

// Seconds since 1970 of fields read as UTC (`day_index` 0 for the first of
// the month); months outside 0-11 carry into the year.
int64_t utc_fields_to_seconds(int64_t full_year, int64_t mon, int64_t day_index, int64_t hour,
                              int64_t min, int64_t sec) {
  full_year += floor_div(mon, 12);
  mon -= floor_div(mon, 12) * 12;
  const int64_t days = days_before_year(full_year) +
                       ptime_day_of_year(static_cast<int32_t>(full_year),
                                         static_cast<int32_t>(mon), 1) +
                       day_index;
  return days * ZEL_SECONDS_PER_DAY + hour * ZEL_SECONDS_PER_HOUR + min * 60 + sec;
}

int64_t tm_fields_to_seconds(const tm& t) {
  return utc_fields_to_seconds(static_cast<int64_t>(t.tm_year) + kTmYearBase, t.tm_mon,
                               static_cast<int64_t>(t.tm_mday) - 1, t.tm_hour, t.tm_min,
                               t.tm_sec);
}

tm tm_of_ptime(const PTime& record, int isdst) {
  tm t = {};
  t.tm_sec = record.tm_sec;
  t.tm_min = record.tm_min;
  t.tm_hour = record.tm_hour;
  t.tm_mday = record.tm_mday;
  t.tm_mon = record.tm_mon;
  t.tm_year = record.tm_year;
  t.tm_isdst = isdst;
  return t;
}

int is_local(const PTime& record) { return record.tm_is_local != 0; }

// The system's conversions. localtime_r need not read the zone setting
// again, so it is refreshed first, as localtime does.
bool system_local(int64_t seconds, tm* out) {
  tzset();
  const time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, out) != nullptr;
}

bool system_utc(int64_t seconds, tm* out) {
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, out) != nullptr;
}

// mktime; -1 is also a valid answer, so failure shows in the unfilled week day.
bool system_mktime(tm* t, int64_t* seconds) {
  t->tm_wday = -1;
  const time_t result = mktime(t);
  if (result == static_cast<time_t>(-1) && t->tm_wday == -1) return false;
  *seconds = static_cast<int64_t>(result);
  return true;
}

// Seconds east of UTC at an instant, and its DST flag.
bool local_offset_at(int64_t seconds, int64_t* offset, int* isdst) {
  tm local;
  if (!system_local(seconds, &local)) return false;
  *offset = tm_fields_to_seconds(local) - seconds;
  *isdst = local.tm_isdst;
  return true;
}

// The zone setting a cache entry belongs to; false when it is too long to keep.
bool current_zone_key(char* key) {
  const char* zone = win_getenv("TZ");
  if (zone == nullptr) zone = "";
  if (strlen(zone) >= static_cast<size_t>(kZoneKeySize)) return false;
  snprintf(key, kZoneKeySize, "%s", zone);
  return true;
}

bool local_day_cached(const tm& t) {
  if (!g_local_day.valid || g_local_day.mday != t.tm_mday || g_local_day.mon != t.tm_mon ||
      g_local_day.year != t.tm_year) {
    return false;
  }
  char zone[kZoneKeySize];
  return current_zone_key(zone) && strcmp(zone, g_local_day.zone) == 0;
}

// True when the local day of `t` keeps one offset and DST flag from its first
// second to the first second of the next day.
bool local_day_is_uniform(const tm& t) {
  tm first = {};
  first.tm_year = t.tm_year;
  first.tm_mon = t.tm_mon;
  first.tm_mday = t.tm_mday;
  first.tm_isdst = -1;
  tm last = first;
  last.tm_hour = 23;
  last.tm_min = 59;
  last.tm_sec = 59;
  int64_t start = 0, end = 0;
  if (!system_mktime(&first, &start) || !system_mktime(&last, &end)) return false;
  int64_t o1 = 0, o2 = 0, o3 = 0;
  int d1 = 0, d2 = 0, d3 = 0;
  if (!local_offset_at(start, &o1, &d1) || !local_offset_at(end, &o2, &d2) ||
      !local_offset_at(end + 1, &o3, &d3)) {
    return false;
  }
  return o1 == o2 && o2 == o3 && d1 == d2 && d2 == d3;
}

void remember_local_day(const tm& t, int64_t offset, int isdst) {
  g_local_day.valid = 0;
  if (!current_zone_key(g_local_day.zone) || !local_day_is_uniform(t)) return;
  g_local_day.mday = t.tm_mday;
  g_local_day.mon = t.tm_mon;
  g_local_day.year = t.tm_year;
  g_local_day.offset = offset;
  g_local_day.isdst = isdst;
  g_local_day.valid = 1;
}

// Seconds since 1970 of a local broken-down time; its DST flag becomes the
// one in force then. -1 when the system cannot convert it.
int64_t ptime_local_tm_to_seconds(tm* t) {
  const int64_t as_utc = tm_fields_to_seconds(*t);
  if (local_day_cached(*t)) {
    t->tm_isdst = g_local_day.isdst;
    return as_utc + g_local_day.offset;
  }
  tm copy = *t;
  int64_t seconds = 0;
  if (!system_mktime(&copy, &seconds)) return -1;
  if (t->tm_isdst >= 0 && copy.tm_isdst >= 0 && copy.tm_isdst != t->tm_isdst) {
    // The flag given was wrong for this time: read it again with the right one.
    tm again = *t;
    again.tm_isdst = copy.tm_isdst;
    int64_t second_try = 0;
    if (system_mktime(&again, &second_try) && again.tm_isdst == copy.tm_isdst) {
      seconds = second_try;
    }
  }
  int64_t offset_east = 0;
  int isdst = 0;
  if (!local_offset_at(seconds, &offset_east, &isdst)) return -1;
  remember_local_day(*t, seconds - as_utc, isdst);
  t->tm_isdst = isdst;
  return seconds;
}

// A UTC broken-down time needs no zone: its seconds follow from the calendar.
int64_t ptime_utc_tm_to_seconds(tm* t) {
  t->tm_isdst = 0;
  return tm_fields_to_seconds(*t);
}

// Completes a broken-down time's week day, year day and DST flag; the flag
// becomes the known one of the record's kind.
void ptime_dst_of_tm(tm* t, int local) {
  tm found;
  if (local) {
    tm copy = *t;
    int64_t seconds = 0;
    if (!system_mktime(&copy, &seconds) || !system_local(seconds, &found)) return;
  } else if (!system_utc(tm_fields_to_seconds(*t), &found)) {
    return;
  }
  t->tm_wday = found.tm_wday;
  t->tm_yday = found.tm_yday;
  t->tm_isdst = found.tm_isdst;
  (local ? g_dst_local : g_dst_utc) = found.tm_isdst;
}

tm ptime_to_tm(const PTime& record) {
  const int known = is_local(record) ? g_dst_local : g_dst_utc;
  tm t = tm_of_ptime(record, known);
  if (known < 0) ptime_dst_of_tm(&t, is_local(record));
  return t;
}

bool before_conversions(const PTime& record) {
  if (record.tm_year < kEpochYear - kTmYearBase) return true;
  return record.tm_year == kEpochYear - kTmYearBase && record.tm_mon == 0 &&
         record.tm_mday == 1;
}

int ptime_convert(const PTime* source, PTime* destination, int want_local) {
  g_dst_local = -1;
  if (source == nullptr || destination == nullptr) return 0;
  if (before_conversions(*source)) {
    *destination = *source;
    destination->tm_is_local = want_local;
    return 1;
  }
  if (is_local(*source) == want_local) {
    *destination = *source;
    return 1;
  }
  const int source_local = is_local(*source);
  const int known = source_local ? g_dst_local : g_dst_utc;
  tm t = tm_of_ptime(*source, known < 0 ? 0 : known);
  tm copy = t;
  int64_t seconds =
      source_local ? ptime_local_tm_to_seconds(&copy) : ptime_utc_tm_to_seconds(&copy);
  if (copy.tm_isdst != t.tm_isdst) {
    t.tm_isdst = copy.tm_isdst;
    copy = t;
    seconds = source_local ? ptime_local_tm_to_seconds(&copy) : ptime_utc_tm_to_seconds(&copy);
  }
  if (seconds < 0) return 0;
  tm out;
  if (!(want_local ? system_local(seconds, &out) : system_utc(seconds, &out))) return 0;
  ptime_from_tm(&out, destination, want_local);
  return 1;
}

// The system clock: UTC seconds since 1970 and the current millisecond.
void system_clock(int64_t* seconds, int32_t* milliseconds) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  *seconds = utc_fields_to_seconds(now.wYear, now.wMonth - 1, now.wDay - 1, now.wHour,
                                   now.wMinute, now.wSecond);
  *milliseconds = now.wMilliseconds;
}

int64_t system_clock_seconds() {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
  system_clock(&seconds, &milliseconds);
  return seconds;
}

PTime* ptime_now(PTime* record, PTime* own, int local) {
  const int64_t t = system_clock_seconds() + g_clock_offset;
  if (t <= 0) return nullptr;
  tm fields;
  if (!(local ? system_local(t, &fields) : system_utc(t, &fields))) return nullptr;
  PTime* out = record != nullptr ? record : own;
  ptime_from_tm(&fields, out, local);
  return out;
}

// The standard 24-character text of the current local time,
// "Wed Jun 30 21:49:08 1993", in `text` (at least 32 bytes).
void current_time_text(char* text, size_t size) {
  tm local = {};
  if (!system_local(system_clock_seconds(), &local)) local.tm_mday = 1;
  snprintf(text, size, "%.3s %.3s %2d %.2d:%.2d:%.2d %d",
           kWeekDays[(local.tm_wday % 7 + 7) % 7], kMonthTitle[(local.tm_mon % 12 + 12) % 12],
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_year + kTmYearBase);
}

constexpr size_t kTimeText = 64;
constexpr size_t kDayAt = 8, kMonthAt = 4, kClockAt = 11;

const char* last_two_year_digits(const char* text) { return text + strlen(text) - 2; }

}  // namespace

// ---- Records and conversions ----

void ptime_from_seconds(PTime* record, int64_t seconds) {
  if (record == nullptr) return;
  tm fields;
  if (seconds < 0 || !system_utc(seconds, &fields)) {
    *record = PTime{};
    return;
  }
  ptime_from_tm(&fields, record, 0);
}

void ptime_from_tm(const struct tm* source, PTime* record, int is_local) {
  if (record == nullptr) return;
  if (source == nullptr) {
    *record = PTime{};
  } else {
    record->tm_sec = source->tm_sec;
    record->tm_min = source->tm_min;
    record->tm_hour = source->tm_hour;
    record->tm_mday = source->tm_mday;
    record->tm_mon = source->tm_mon;
    record->tm_year = source->tm_year;
  }
  record->tm_is_local = is_local;
}

int ptime_copy(const PTime* source, PTime* destination) {
  if (source == nullptr || destination == nullptr) return 0;
  *destination = *source;
  return 1;
}

PTime* ptime_now_utc(PTime* record) { return ptime_now(record, &g_now_utc, 0); }
PTime* ptime_now_local(PTime* record) { return ptime_now(record, &g_now_local, 1); }

int ptime_set_clock_offset(int64_t seconds) {
  g_clock_offset = seconds;
  return 0;
}

int ptime_to_utc(const PTime* source, PTime* destination) {
  return ptime_convert(source, destination, 0);
}

int ptime_to_local(const PTime* source, PTime* destination) {
  return ptime_convert(source, destination, 1);
}

int ptime_compare(const PTime* a, const PTime* b) {
  if (a == nullptr || b == nullptr) {
    zel_report_fatal("ptime_compare", "bad parameters");
    return 0;
  }
  PTime first = *a;
  PTime second = *b;
  if (is_local(first) != is_local(second)) {
    if (is_local(first)) {
      ptime_to_utc(a, &first);
    } else {
      ptime_to_utc(b, &second);
    }
  }
  if (is_local(first) != is_local(second)) {
    zel_report_fatal("ptime_compare", "tm_is_local should be the same for time1 and time2");
    return 0;
  }
  const int32_t PTime::*order[] = {&PTime::tm_year, &PTime::tm_mon, &PTime::tm_mday,
                                   &PTime::tm_hour, &PTime::tm_min, &PTime::tm_sec};
  for (const auto field : order) {
    if (first.*field == second.*field) continue;
    // Taken in 64 bits and held to the int range, so that far-apart fields
    // cannot wrap into the wrong sign.
    const int64_t difference = static_cast<int64_t>(first.*field) - second.*field;
    if (difference > INT32_MAX) return INT32_MAX;
    if (difference < -INT32_MAX) return -INT32_MAX;
    return static_cast<int>(difference);
  }
  return 0;
}

int64_t ptime_diff_seconds(const PTime* a, const PTime* b) {
  if (a == nullptr || b == nullptr) return 0;
  return ptime_to_seconds(a) - ptime_to_seconds(b);
}

int64_t ptime_to_seconds(const PTime* record) {
  if (record == nullptr) return -1;
  tm t = ptime_to_tm(*record);
  return is_local(*record) ? ptime_local_tm_to_seconds(&t) : ptime_utc_tm_to_seconds(&t);
}

int64_t ptime_to_seconds_utc(const PTime* record) {
  if (record == nullptr) return 0;
  const int64_t full_year = static_cast<int64_t>(record->tm_year) + kTmYearBase;
  if (full_year < kEpochYear) return 0;
  return utc_fields_to_seconds(full_year, record->tm_mon,
                               static_cast<int64_t>(record->tm_mday) - 1, record->tm_hour,
                               record->tm_min, record->tm_sec);
}

int32_t ptime_day_of_year(int32_t year, int32_t month, int32_t day) {
  const int32_t* lengths = kMonthDays[zel_is_leap_year(year)];
  // A month outside 0-11 counts as the nearest one rather than reading past
  // the table.
  const int32_t last = month < 0 ? 0 : (month > 11 ? 11 : month);
  int32_t days = day - 1;
  for (int32_t m = 1; m <= last; ++m) days += lengths[m];
  return days;
}

int zel_is_leap_year(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

// ---- Month names ----

int zel_month_number(const char* name) {
  if (name == nullptr) return 0;
  // The caller's text may be a literal: decide on an upper-cased copy.
  char head[4] = "";
  for (int i = 0; i < 3 && name[i] != '\0'; ++i) head[i] = name[i];
  char u[4] = "";
  zel_str_toupper(head, u);
  switch (u[0]) {
    case 'A':
      return u[1] == 'P' ? 4 : 8;
    case 'D':
      return 12;
    case 'F':
      return 2;
    case 'J':
      if (u[1] == 'A') return 1;
      return u[2] == 'N' ? 6 : 7;
    case 'M':
      return u[2] == 'R' ? 3 : 5;
    case 'N':
      return 11;
    case 'O':
      return 10;
    case 'S':
      return 9;
    default:
      return 0;
  }
}

const char* zel_month_abbrev(int32_t month) {
  if (month < 1 || month > 12) return "???";
  return kMonthUpper[month - 1];
}

// ---- Date texts ----

ZelWchar* zel_date_text(ZelWchar* output) {
  if (output == nullptr) return nullptr;
  char text[kTimeText];
  current_time_text(text, sizeof text);
  zel_wsprintf(output, "%2.2s-%3.3s-%2.2s %8.8s", text + kDayAt, text + kMonthAt,
               last_two_year_digits(text), text + kClockAt);
  return output;
}

ZelWchar* zel_timestamp_text(ZelWchar* output) {
  if (output == nullptr) return nullptr;
  char text[kTimeText];
  current_time_text(text, sizeof text);
  if (text[kDayAt] == ' ') text[kDayAt] = '0';
  zel_wsprintf(output, "%.2s%.2d%.2s.%.2s%.2s%.2s", last_two_year_digits(text),
               zel_month_number(text + kMonthAt), text + kDayAt, text + kClockAt,
               text + kClockAt + 3, text + kClockAt + 6);
  return output;
}

// ---- Packed records ----

int zel_packed_time_now(ZelPackedTime* record, int64_t* seconds) {
  if (record == nullptr) return 0;
  tzset();
  const int64_t t = (seconds != nullptr && *seconds != 0) ? *seconds : system_clock_seconds();
  if (t == 0) return 0;
  tm local;
  if (!system_local(t, &local)) return 0;
  zel_packed_time_from_tm(&local, record);
  if (seconds != nullptr) *seconds = t;
  return 1;
}

int zel_packed_time_from_tm(const struct tm* source, ZelPackedTime* destination) {
  if (source == nullptr || destination == nullptr) return 0;
  destination->tm_sec = static_cast<int8_t>(source->tm_sec);
  destination->tm_min = static_cast<int8_t>(source->tm_min);
  destination->tm_hour = static_cast<int8_t>(source->tm_hour);
  destination->tm_mday = static_cast<int8_t>(source->tm_mday);
  destination->tm_mon = static_cast<int8_t>(source->tm_mon);
  destination->tm_isdst = static_cast<int8_t>(source->tm_isdst);
  destination->tm_year = static_cast<int16_t>(source->tm_year);
  destination->zone = zel_get_zone_minutes();
  return 1;
}

int zel_packed_time_to_tm(const ZelPackedTime* source, struct tm* destination) {
  if (source == nullptr || destination == nullptr) return 0;
  *destination = tm{};
  destination->tm_sec = source->tm_sec;
  destination->tm_min = source->tm_min;
  destination->tm_hour = source->tm_hour;
  destination->tm_mday = source->tm_mday;
  destination->tm_mon = source->tm_mon;
  destination->tm_isdst = source->tm_isdst;
  destination->tm_year = source->tm_year;
  destination->tm_wday = -1;
  destination->tm_yday = -1;
  return 1;
}

int zel_packed_time_copy(const ZelPackedTime* source, intptr_t ignored,
                         ZelPackedTime* destination) {
  (void)ignored;
  if (source == nullptr || destination == nullptr) return 0;
  *destination = *source;
  return 1;
}

int64_t zel_packed_time_to_seconds(const ZelPackedTime* record) {
  if (record == nullptr) return -1;
  const int32_t full_year = record->tm_year + kTmYearBase;
  const int64_t days =
      days_before_year(full_year) + ptime_day_of_year(full_year, record->tm_mon, record->tm_mday);
  int64_t seconds = static_cast<int64_t>(record->tm_hour) * ZEL_SECONDS_PER_HOUR +
                    record->tm_min * 60 + record->tm_sec + days * ZEL_SECONDS_PER_DAY;
  if (record->zone != ZEL_NO_ZONE) seconds += static_cast<int64_t>(record->zone) * 60;
  return seconds;
}

int zel_packed_time_to_text(const ZelPackedTime* record, char* output) {
  if (record == nullptr || output == nullptr) return 0;
  const char* month =
      record->tm_mon >= 0 && record->tm_mon < 12 ? kMonthTitle[record->tm_mon] : "???";
  if (record->tm_year >= 0 && record->tm_year <= 99) {
    snprintf(output, ZEL_PACKED_TIME_TEXT_SIZE, "%d-%3.3s-%.2d %.2d:%.2d:%.2d",
             record->tm_mday, month, record->tm_year, record->tm_hour, record->tm_min,
             record->tm_sec);
  } else {
    // Two digits would be ambiguous outside 1900-1999: the full year.
    snprintf(output, ZEL_PACKED_TIME_TEXT_SIZE, "%d-%3.3s-%d %.2d:%.2d:%.2d", record->tm_mday,
             month, record->tm_year + kTmYearBase, record->tm_hour, record->tm_min,
             record->tm_sec);
  }
  return 0;
}

int zel_packed_time_from_text(const char* text, ZelPackedTime* record) {
  if (text == nullptr || record == nullptr) return 0;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = "";
  if (zel_sscanf(text, "%2d-%3s-%4d %2d:%2d:%2d", &day, month, &year, &hour, &minute,
                 &second) != 6) {
    return 0;
  }
  // Four digits are a full year; fewer are years since 1900.
  if (year >= 1000) year -= kTmYearBase;
  record->tm_mday = static_cast<int8_t>(day);
  record->tm_year = static_cast<int16_t>(year);
  record->tm_hour = static_cast<int8_t>(hour);
  record->tm_min = static_cast<int8_t>(minute);
  record->tm_sec = static_cast<int8_t>(second);
  const int number = zel_month_number(month);
  record->tm_mon = static_cast<int8_t>(number - 1);
  return number != 0 ? 1 : 0;
}

int16_t zel_get_zone_minutes() { return ZEL_NO_ZONE; }

// ---- Clocks and sleeps ----

int zel_gettimeofday(ZelTimeval* out) {
  if (out == nullptr) return -1;
  int64_t seconds = 0;
  int32_t milliseconds = 0;
  system_clock(&seconds, &milliseconds);
  out->tv_sec = static_cast<int32_t>(seconds);  // the record's width; wraps in 2038
  out->tv_usec = milliseconds * 1000;
  return 0;
}

double zel_time_now_seconds() {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
  system_clock(&seconds, &milliseconds);
  return static_cast<double>(seconds) + milliseconds * 1000 * 1e-6;
}

int32_t zel_time_seed() {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
  system_clock(&seconds, &milliseconds);
  const int64_t microseconds = static_cast<int64_t>(milliseconds) * 1000;
  return static_cast<int32_t>((seconds % 100000) * 4096 + microseconds % 100000);
}

int zel_usleep(int32_t microseconds) {
  // A negative time would become an enormous unsigned sleep.
  Sleep(microseconds > 0 ? static_cast<DWORD>(microseconds / 1000) : 0);
  return 1;
}

int zel_sleep_sec_usec(int32_t seconds, int32_t microseconds) {
  if (seconds < 0 || microseconds < 0 || (seconds == 0 && microseconds == 0)) return 0;
  const int64_t capped = seconds < 1000000 ? seconds : 1000000;
  int64_t milliseconds = microseconds / 1000 + capped * 1000;
  if (milliseconds < 1) milliseconds = 1;
  Sleep(static_cast<DWORD>(milliseconds));
  return 1;
}

int vqd_delay(int32_t tenths) {
  if (tenths < 0) return -1;
  if (tenths > 30) {
    tenths = 30;
    if (zel_get_debug_level() != 0) {
      printf("vqd_delay: More than a 3 second delay requested.\n");
      fflush(stdout);
    }
  }
  if (zel_debug_no_waits()) return 0;
  const double divisor = zel_get_debug_level() == 73 ? 100.0 : 10.0;
  Sleep(static_cast<DWORD>(std::lround(tenths * 1000 / divisor)));
  return 0;
}
