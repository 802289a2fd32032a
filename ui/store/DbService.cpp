#include "ui/store/DbService.h"
// Being written: the database service.
