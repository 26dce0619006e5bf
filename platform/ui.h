#include "engine/ui/ui.h"
#include "engine/ui/kit.h"
