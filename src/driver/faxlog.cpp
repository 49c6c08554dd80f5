// Placeholder until this subsystem is built.
#include "driver/faxlog.h"
namespace tarnwell {
void ParseFaxLine(std::string_view, FaxLogEntry&) {}
void ProcessFaxLog() {}
}
