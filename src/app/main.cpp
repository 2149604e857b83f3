#include "app/run.hpp"

int main(int argc, char** argv) { return kz::app::run(argc, argv); }
