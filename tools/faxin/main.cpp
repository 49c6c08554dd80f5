// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include "faxin.h"

int main(int argc, char** argv) {
  return tarnwell::faxin::RunFaxIn(std::vector<std::string>(argv, argv + argc));
}
