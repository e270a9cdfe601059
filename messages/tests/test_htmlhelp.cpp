#include <gtest/gtest.h>
TEST(Placeholder_htmlhelp, Builds) {}
