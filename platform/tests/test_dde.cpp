#include <gtest/gtest.h>
TEST(Placeholder_dde, Builds) {}
