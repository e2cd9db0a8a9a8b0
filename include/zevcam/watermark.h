// Placeholder: filled in by the watermark subsystem.
#pragma once
