// A stop asked for while a list waits for its writer ends the read, however the signal and the
// read fall in time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "cli/list_reader.h"

namespace tempalor {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    close(read_end);
    close(write_end);
  }
};

TEST(ListStop, AStopAskedJustBeforeTheReadBeganStillEndsIt) {
  Pipe list, wake;
  ASSERT_GE(list.read_end, 0);
  ASSERT_GE(wake.read_end, 0);
  SetStopWakeDescriptor(wake.read_end);
  // The list's writer has written one name and keeps the pipe open: a plain read of the rest
  // would wait for ever. A read that blocks ends the test here through the alarm.
  ASSERT_EQ(write(list.write_end, "a\n", 2), 2);
  alarm(30);
  FdSource source(list.read_end);
  std::vector<std::string> names;
  StopFlag stop = 0;
  const auto take = [&](const std::string& name) {
    names.push_back(name);
    // The signal lands after the name is handled and before the next read: the handler sets
    // the flag and writes to the wake pipe.
    stop = SIGTERM;
    return write(wake.write_end, "", 1) == 1;
  };
  const ListOutcome outcome = ReadList(source, '\n', take, &stop);
  alarm(0);
  SetStopWakeDescriptor(-1);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

TEST(ListStop, WithoutAStopTheListIsReadToItsEnd) {
  Pipe list, wake;
  SetStopWakeDescriptor(wake.read_end);
  ASSERT_EQ(write(list.write_end, "a\nb\n", 4), 4);
  close(list.write_end);
  list.write_end = -1;
  alarm(30);
  FdSource source(list.read_end);
  std::vector<std::string> names;
  StopFlag stop = 0;
  const ListOutcome outcome = ReadList(
      source, '\n', [&](const std::string& n) { return names.push_back(n), true; }, &stop);
  alarm(0);
  SetStopWakeDescriptor(-1);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tempalor
