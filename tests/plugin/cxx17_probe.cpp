// Compiled only by the PluginHeaderRefusesCxx17 test, as C++17: the framework header must stop
// the build with its own message instead of building registries that may not be
// constant-initialised.
#include <zevcam/plugin.h>
