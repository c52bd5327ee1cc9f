/*
 * Creates the HeadlessApp before InitGoogleTest, then runs every registered test.
 */
#include <gtest/gtest.h>

#include "ui/HeadlessApp.h"

int main(int argc, char** argv) {
  vossik::test::HeadlessApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
