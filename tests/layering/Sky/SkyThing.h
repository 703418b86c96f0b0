#pragma once
#include "Weather/WeatherThing.h"
