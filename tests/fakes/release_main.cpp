// The loopback HTTPS release host as a process, for end-to-end runs: serves
// the files of a folder (read at start) under their relative paths, prints
// "URL=https://127.0.0.1:PORT" and "CA=PATH" and runs until its input closes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "fakes/release_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kz::fakes::ReleaseServer server;
  const std::filesystem::path root = argv[1];
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    server.put("/" + std::filesystem::relative(e.path(), root).generic_string(), body.str());
  }
  std::cout << "URL=" << server.base_url() << "\nCA=" << server.ca_file().string() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
