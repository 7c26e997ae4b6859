// Declared with the other screens that still wait for their own work.
#pragma once

#include "controlcenter/screens/PlaceholderScreens.h"
