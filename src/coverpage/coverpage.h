// Cover pages: the netmail message posted to the sysop for each finished fax.
#pragma once

#include "driver/faxlog.h"

namespace tarnwell {

// The fixed layout.
void PostBuiltinCover(const FaxLogEntry& entry);
// The layout of the template file CoverPageTemplate.
void PostTemplateCover(const FaxLogEntry& entry);

}  // namespace tarnwell
