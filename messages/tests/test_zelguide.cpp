#include <gtest/gtest.h>
TEST(Placeholder_zelguide, Builds) {}
