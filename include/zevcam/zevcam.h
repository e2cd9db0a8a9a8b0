// Everything a camera plug-in or the camera stack uses from libzevcam.
#pragma once

#include "zevcam/plugin.h"
#include "zevcam/properties.h"
#include "zevcam/tuning.h"
#include "zevcam/watermark.h"
