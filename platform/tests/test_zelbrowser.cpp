#include <gtest/gtest.h>
TEST(Placeholder_zelbrowser, Builds) {}
