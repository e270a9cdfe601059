// Date and time: PTime records that know whether they hold local time or UTC,
// their conversions and comparison, the compact packed record with its text
// form, date texts, the seconds-and-microseconds clock, sleeps and vqd_delay.
#pragma once
#include <cstdint>
#include <ctime>

#include "foundation/wtext.h"

// A broken-down time tagged as local time (tm_is_local 1) or UTC (0).
struct PTime {
  int32_t tm_sec;    // 0-59
  int32_t tm_min;    // 0-59
  int32_t tm_hour;   // 0-23
  int32_t tm_mday;   // 1-31
  int32_t tm_mon;    // 0-11
  int32_t tm_year;   // years since 1900
  int32_t tm_is_local;
};

// Seconds since 1970 and microseconds (filled with millisecond resolution).
// The seconds keep their 32-bit width; from 2038 on they wrap, so callers
// that need the full value use zel_time_now_seconds.
struct ZelTimeval {
  int32_t tv_sec;
  int32_t tv_usec;
};

// The zone value of a packed record that carries no zone.
constexpr int16_t ZEL_NO_ZONE = 9999;

struct ZelPackedTime {
  int8_t tm_sec;
  int8_t tm_min;
  int8_t tm_hour;
  int8_t tm_mday;
  int8_t tm_mon;    // 0-11
  int8_t tm_isdst;
  int16_t tm_year;  // years since 1900
  int16_t zone;     // minutes, or ZEL_NO_ZONE
};

// Calendar constants.
constexpr int32_t ZEL_DAYS_PER_YEAR = 365;
constexpr int32_t ZEL_DAYS_PER_LEAP_YEAR = 366;
constexpr int32_t ZEL_SECONDS_PER_HOUR = 3600;
constexpr int32_t ZEL_SECONDS_PER_DAY = 86400;

// Room for every text of zel_packed_time_to_text, the terminator included.
constexpr int32_t ZEL_PACKED_TIME_TEXT_SIZE = 40;
// Wide units that zel_date_text (18) and zel_timestamp_text (13) need at
// most, the terminator included.
constexpr int32_t ZEL_DATE_TEXT_UNITS = 20;

// Records and conversions. Seconds since 1970 are 64-bit throughout so that
// times after 2038 convert.
void ptime_from_seconds(PTime* record, int64_t seconds);
void ptime_from_tm(const struct tm* source, PTime* record, int is_local);
int ptime_copy(const PTime* source, PTime* destination);  // 0 for a NULL argument
PTime* ptime_now_utc(PTime* record);
PTime* ptime_now_local(PTime* record);
int ptime_set_clock_offset(int64_t seconds);
int ptime_to_utc(const PTime* source, PTime* destination);
int ptime_to_local(const PTime* source, PTime* destination);
int ptime_compare(const PTime* a, const PTime* b);
int64_t ptime_diff_seconds(const PTime* a, const PTime* b);
// -1 for NULL or a time the system's conversions cannot hold.
int64_t ptime_to_seconds(const PTime* record);
// Calendar arithmetic, ignoring tm_is_local; 0 before 1970 and for NULL.
int64_t ptime_to_seconds_utc(const PTime* record);
// `year` is the full year, `month` 0-11.
int32_t ptime_day_of_year(int32_t year, int32_t month, int32_t day);
int zel_is_leap_year(int32_t year);

// Month names. zel_month_number reads its argument and leaves it unchanged.
int zel_month_number(const char* name);
const char* zel_month_abbrev(int32_t month);

// Texts of the current local time into `output` (ZEL_DATE_TEXT_UNITS units).
ZelWchar* zel_date_text(ZelWchar* output);
ZelWchar* zel_timestamp_text(ZelWchar* output);

// Packed records. `seconds` is optional: a non-zero value is the time to
// use, and the time used is stored back.
int zel_packed_time_now(ZelPackedTime* record, int64_t* seconds);
int zel_packed_time_from_tm(const struct tm* source, ZelPackedTime* destination);
int zel_packed_time_to_tm(const ZelPackedTime* source, struct tm* destination);
int zel_packed_time_copy(const ZelPackedTime* source, intptr_t ignored,
                         ZelPackedTime* destination);
// Seconds since 1970 (negative before 1970); -1 for a NULL record.
int64_t zel_packed_time_to_seconds(const ZelPackedTime* record);
// Writes "5-Dec-97 08:03:09" into `output` (ZEL_PACKED_TIME_TEXT_SIZE bytes).
// Years 1900-1999 are written with two digits, all others as the full
// four-digit year ("5-Dec-2031 08:03:09"), which zel_packed_time_from_text
// reads back.
int zel_packed_time_to_text(const ZelPackedTime* record, char* output);
int zel_packed_time_from_text(const char* text, ZelPackedTime* record);
int16_t zel_get_zone_minutes();

// Clocks and sleeps.
int zel_gettimeofday(ZelTimeval* out);  // 0; -1 for NULL
double zel_time_now_seconds();
int32_t zel_time_seed();
int zel_usleep(int32_t microseconds);  // a negative time sleeps 0
int zel_sleep_sec_usec(int32_t seconds, int32_t microseconds);
int vqd_delay(int32_t tenths);
