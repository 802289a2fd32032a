#pragma once

#include "ui/kit/gallery/Gallery.h"

namespace brevaro::screens::common::gallery {

// The gallery pages of the families that need the sync layer or the router
// (server view, wizard), in the kit gallery's page form.
QList<kit::gallery::Section> buildSections();

} // namespace brevaro::screens::common::gallery
