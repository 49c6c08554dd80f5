#include "driver/run.h"

#include "platform/console.h"

namespace tarnwell {

int RunProgram(const std::vector<std::string>& /*args*/) {
  ConsoleLine("");
  ConsoleLine("TARNWELL v1.00 => Cover Page Maker for DOVRA/FD 2.20");
  return 0;
}

}  // namespace tarnwell
