// The call screens live together until their own work splits them.
#pragma once

#include "controlcenter/screens/CallScreen.h"
