// The loopback HTTPS release host as a process, for end-to-end runs: serves
// the files of a folder (read when asked for) under their relative paths,
// prints "URL=https://127.0.0.1:PORT" and "CA=PATH" and runs until its input
// closes.

#include <cstdio>
#include <iostream>
#include <string>

#include "fakes/release_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kz::fakes::ReleaseServer server;
  server.serve_folder(argv[1]);
  std::cout << "URL=" << server.base_url() << "\nCA=" << server.ca_file().string() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
