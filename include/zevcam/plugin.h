// Placeholder: filled in by the plugin subsystem.
#pragma once
