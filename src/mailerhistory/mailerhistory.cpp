// Placeholder until this subsystem is built.
#include "mailerhistory/mailerhistory.h"
namespace tarnwell {
void UpdateMailerHistory(const FaxLogEntry&) {}
bool FlushMailerHistory() { return true; }
}  // namespace tarnwell
