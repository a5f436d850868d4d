// The player's face and input for a host (see platform/component/control_site.h).
#pragma once

#include <memory>

#include "platform/component/control_site.h"
#include "player/audiographic.h"

namespace norrel {

std::unique_ptr<com::SiteSource> makeAudiographicSite(audiographic& control);

}  // namespace norrel
