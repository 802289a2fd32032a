#pragma once

#include "ui/kit/gallery/Gallery.h"

namespace brevaro::screens::common::gallery {

// The gallery pages of the Screen base and its four families, in the kit
// gallery's page form.
QList<kit::gallery::Section> buildSections();

} // namespace brevaro::screens::common::gallery
