// Placeholder until this subsystem is built.
#include "coverpage/coverpage.h"
namespace tarnwell {
bool PostBuiltinCover(const FaxLogEntry&) { return true; }
bool PostTemplateCover(const FaxLogEntry&) { return true; }
}  // namespace tarnwell
