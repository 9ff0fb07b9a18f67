#pragma once
// The asker lives in the application frame, so the Movebank dialogs can use it too.
#include "app/WindowAsker.h"
