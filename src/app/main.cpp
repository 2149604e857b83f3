#include <cstdio>
#include <cstring>

#include "app/run.hpp"
#include "config/version.hpp"

int main(int argc, char** argv) {
  // Answered before anything starts, so it never reaches a running instance.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Kestrovane Zidad %s\n", kz::config::kAppVersion);
    return 0;
  }
  return kz::app::run(argc, argv);
}
