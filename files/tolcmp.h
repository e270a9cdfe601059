// Tolerance compare of numeric text files: numbers are equal when they agree
// within an absolute and a relative tolerance; every difference is appended
// to the report file "dbgfile.dat" in the current directory.
#pragma once

constexpr int TOL_EQUAL = 0;
constexpr int TOL_DIFFERENT = 1;
constexpr int TOL_NO_FILE = 9;  // a file cannot be opened
constexpr char TOL_REPORT_FILE[] = "dbgfile.dat";
constexpr int TOL_LINE_LIMIT = 300;  // characters read per line

// Line by line. With the blank flag a different amount of separating text
// before a pair of tokens is a difference; with the integer-tolerance flag
// integers compare with reals as numbers.
int tol_compare_files(const char* file1, const char* file2, int blank_flag, int int_tol_flag,
                      double abs_eps, double rel_eps);
// Every data line of each file must match some data line of the other.
int tol_compare_files_any_order(const char* file1, const char* file2, int blank_flag,
                                int int_tol_flag, double abs_eps, double rel_eps);
// The fixed per-line rules of the twenty-six-line result format.
int tol_compare_mp_files(const char* file1, const char* file2);
