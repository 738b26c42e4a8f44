// Every core test runs in Central European time, whatever the machine's zone.
#include <gtest/gtest.h>

#include "temp_dir.h"

int main(int argc, char** argv) {
  tempalor::testing::PinZoneToCet();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
