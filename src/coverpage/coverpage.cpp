// Placeholder until this subsystem is built.
#include "coverpage/coverpage.h"
namespace tarnwell {
void PostBuiltinCover(const FaxLogEntry&) {}
void PostTemplateCover(const FaxLogEntry&) {}
}
