// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return tarnwell::RunProgram(args);
}
