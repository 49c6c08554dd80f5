// Placeholder until this subsystem is built.
#include "msgarea/netaddress.h"
namespace tarnwell {
Text FormatNetAddress(const NetAddress&) { return {}; }
bool ParseNetAddress(std::string_view, const NetAddress& d, NetAddress& r) { r = d; return true; }
}
