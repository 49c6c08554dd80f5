// Placeholder until this subsystem is built.
#include "mailerhistory/mailerhistory.h"
namespace tarnwell {
void UpdateMailerHistory(const FaxLogEntry&) {}
}
