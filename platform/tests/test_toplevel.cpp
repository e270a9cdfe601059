#include <gtest/gtest.h>
TEST(Placeholder_toplevel, Builds) {}
