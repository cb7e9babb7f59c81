#include "driver/run_files.hpp"

#include <iostream>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "model/deck_reader.hpp"

namespace bemhom {

RunFile& LogFile() {
  static RunFile f;
  return f;
}

RunFile& ErrFile() {
  static RunFile f;
  return f;
}

void OpenLogFiles() {
  if (!ErrFile().Open("err.txt")) StopRun("Cannot open the file err.txt");
  if (!LogFile().Open("log.txt")) StopRun("Cannot open the file log.txt");
}

void AskForDeck() {
  for (;;) {
    ConsoleWrite(" Enter the data node file name: ");
    ConsoleFlush();
    std::string line;
    if (!std::getline(std::cin, line)) {
      ConsoleWrite("\n");
      StopRun(" End of input: no deck name was given");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SetDeckName(line);
    std::string path = deckName;
    path.erase(path.find_last_not_of(' ') + 1);
    if (path.empty()) continue;
    std::string why;
    if (OpenDeck(path, &why)) return;
    // Nothing is created under a mistyped name: say so and ask again.
    ConsoleWrite(" The file " + path + " " + why + "\n");
  }
}

}  // namespace bemhom
