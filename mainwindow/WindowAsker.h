#pragma once
// The asker lives in app/ so that dialogs below the main window can use it too.
#include "app/WindowAsker.h"
