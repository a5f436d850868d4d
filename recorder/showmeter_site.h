// The recorder's face and input for a host (see platform/component/control_site.h).
#pragma once

#include <memory>

#include "platform/component/control_site.h"
#include "recorder/showmeter.h"

namespace skelda {

std::unique_ptr<com::SiteSource> makeShowmeterSite(showmeter& control);

}  // namespace skelda
