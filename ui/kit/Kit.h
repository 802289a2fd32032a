#pragma once

// Everything a screen builds with.
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DataTable.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Overlay.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
