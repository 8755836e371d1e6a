// The server console over a pipe (what it reads when standard input is not a terminal): lines end at
// CR or LF, ESC drops the line typed, long lines keep 253 characters, and the end of the input or a
// closed descriptor ends the console instead of being polled for ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sal/console_input.h"

namespace {
using qoz::sal::CConsoleInput;

// Every line the console gives for the bytes, then what it answers at the end.
std::vector<std::string> Lines(const std::string& bytes, bool closeWriter, CConsoleInput::EResult* last) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  if (closeWriter) close(fds[1]);
  std::vector<std::string> lines;
  CConsoleInput console(fds[0]);
  char line[300];
  for (int i = 0; i < 1000; ++i) {
    const CConsoleInput::EResult r = console.Poll(line, sizeof line);
    if (r == CConsoleInput::kLine) {
      lines.push_back(line);
      continue;
    }
    *last = r;
    if (r != CConsoleInput::kNothing || !closeWriter) break;
  }
  close(fds[0]);
  if (!closeWriter) close(fds[1]);
  return lines;
}

TEST(ConsoleInput, LinesFromAPipe) {
  const std::string longLine(400, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"SHUTDOWN\n", {"SHUTDOWN"}},
      {"one\r\ntwo\rthree\n\n", {"one", "two", "three"}},
      // ESC in the middle of a line discards everything typed before it.
      {"SHOW\x1bSHUTDOWN\n", {"SHUTDOWN"}},
      {longLine + "\n", {std::string(CConsoleInput::kMaxLine, 'x')}},
      {"no end", {}},
  };
  for (const Case& c : cases) {
    CConsoleInput::EResult last = CConsoleInput::kNothing;
    EXPECT_EQ(Lines(c.bytes, true, &last), c.lines) << c.bytes;
    EXPECT_EQ(last, CConsoleInput::kEnded) << c.bytes;
  }
}

TEST(ConsoleInput, AnOpenPipeWaitsAndAClosedDescriptorEnds) {
  CConsoleInput::EResult last = CConsoleInput::kLine;
  EXPECT_EQ(Lines("half", false, &last), std::vector<std::string>{});
  EXPECT_EQ(last, CConsoleInput::kNothing);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  CConsoleInput closed(fds[0]);
  char line[16];
  EXPECT_EQ(closed.Poll(line, sizeof line), CConsoleInput::kEnded);
  EXPECT_TRUE(closed.HasEnded());
  EXPECT_EQ(closed.Poll(line, sizeof line), CConsoleInput::kEnded);
}

}  // namespace
