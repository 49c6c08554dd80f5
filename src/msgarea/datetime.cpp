// Placeholder until this subsystem is built.
#include "msgarea/datetime.h"
namespace tarnwell {
DosDateTime CurrentDosDateTime() { return 0; }
ShortString<8> DateText(DosDateTime) { return {}; }
ShortString<8> TimeText(DosDateTime) { return {}; }
Text MsgIdLine(const NetAddress&) { return {}; }
std::int32_t UnixSeconds(const DateTimeParts&) { return 0; }
}
