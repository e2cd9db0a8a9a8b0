// Placeholder: filled in by the tuning subsystem.
#pragma once
