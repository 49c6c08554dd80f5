// Placeholder until this subsystem is built.
#include "msgarea/msgarea.h"
namespace tarnwell {
bool OpenArea(MsgAreaHandle& h, std::string_view) { h.reset(); return false; }
bool CloseArea(MsgAreaHandle& h) { h.reset(); return false; }
}
