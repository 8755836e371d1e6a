#pragma once
// A scoreboard as the program prints it: a heading line "quillbrawler: <title> (N players): ...", then
// a line a player, "quillbrawler:   <place>. <who> (team <faction>): score S, kills K, deaths D,
// dogtags G".
#include <sstream>
#include <string>
#include <vector>

namespace qoz::test {

struct TPrintedBoardRow {
  // As printed: "bot 2" (a bot is printed by its slot and its profile's name, "bot 2 (Penn Gallnut)":
  // the slot alone is kept, the same on every run), "player 0123..." or a peer's name, the local
  // player's name or "local player".
  std::string who;
  std::string values;  // "score S, kills K, deaths D, dogtags G"
};

// The rows of the first board printed under `title`, in printed order; its heading line in `header`.
// Empty when none was printed; the rows stop at the first line that is not one.
inline std::vector<TPrintedBoardRow> PrintedBoard(const std::string& output, const std::string& title,
                                                  std::string* header = nullptr) {
  std::vector<TPrintedBoardRow> rows;
  const size_t start = output.find("quillbrawler: " + title + " (");
  if (start == std::string::npos) return rows;
  std::istringstream lines(output.substr(start));
  std::string line;
  std::getline(lines, line);
  if (header) *header = line;
  while (std::getline(lines, line)) {
    const std::string lead = "quillbrawler:   ";
    if (line.compare(0, lead.size(), lead) != 0) break;
    const size_t dot = line.find(". ", lead.size());
    const size_t team = line.find(" (team ");
    const size_t values = line.find("): score ");
    if (dot == std::string::npos || team == std::string::npos || values == std::string::npos ||
        line.find(", dogtags ", values) == std::string::npos)
      break;
    std::string who = line.substr(dot + 2, team - dot - 2);
    if (who.compare(0, 4, "bot ") == 0) who = who.substr(0, who.find(" ("));
    rows.push_back({who, line.substr(values + 3)});
  }
  return rows;
}

}  // namespace qoz::test
