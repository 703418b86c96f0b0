#pragma once
#include "Sky/SkyThing.h"
