// A stand-in for the tag maker's e-obs decoder, called as the real one is:
//   eobs-decoder-standin -f <logger.bin> -d <output folder> -c m
// The "logger.bin" given to it is a text script of commands, one a line:
//   write <name>      the following lines, up to a line "end", become the file <name> in the
//                     output folder
//   say <text>        prints the text on standard output
//   sleep <ms>        waits
//   exit <code>       ends at once with that code
//   crash             ends through abort()
// Lines starting with "#" and blank lines are ignored (tests use them to make files differ).
// Any other argument list is refused with exit code 64.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 7 || std::string(argv[1]) != "-f" || std::string(argv[3]) != "-d" || std::string(argv[5]) != "-c" ||
      std::string(argv[6]) != "m") {
    std::cerr << "usage: eobs-decoder-standin -f <logger.bin> -d <dir> -c m" << std::endl;
    return 64;
  }
  std::ifstream script(argv[2], std::ios::binary);
  if (!script) {
    std::cerr << "cannot read " << argv[2] << std::endl;
    return 66;
  }
  const std::string dir = argv[4];
  std::cout << "decoding " << argv[2] << std::endl;
  std::string line;
  while (std::getline(script, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (command == "write") {
      std::ofstream out(dir + "/" + arg, std::ios::binary);
      std::string body;
      while (std::getline(script, body) && body != "end") out << body << '\n';
      if (!out) {
        std::cerr << "cannot write " << arg << std::endl;
        return 73;
      }
    } else if (command == "say") {
      std::cout << arg << std::endl;
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(arg.c_str())));
    } else if (command == "exit") {
      return std::atoi(arg.c_str());
    } else if (command == "crash") {
      std::abort();
    } else {
      std::cerr << "unknown command: " << line << std::endl;
      return 65;
    }
  }
  return 0;
}
