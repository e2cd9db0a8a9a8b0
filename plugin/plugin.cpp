// The plug-in framework compiled for the twelve families.
//
// ATTENTION: every member and every static data member of the two templates below is a weak,
// default-visibility definition (nm -D: W and V, guard variables included, never GNU unique), and
// this library reaches the static data only through those exported symbols. Plug-in libraries
// instantiate the same templates; the dynamic linker must be able to bind every copy in the
// process to one registry, one instance table and one lock per family. Hidden visibility,
// -Bsymbolic, -fno-semantic-interposition, a version script or LTO would each split them. A
// plug-in may register from a static initialiser that runs before ours, so a registry must need
// no construction (constinit in the header): our own initialiser then only sets the guard and
// arranges the release at exit, and the entries registered earlier survive it.
#include "zevcam/plugin.h"

#include <string>

namespace zevcam {

// Start-up order: the twelve registries, Fb to Sat; then family by family the instance-table lock
// and the instance table. Release at exit runs the other way round.
template class PluginRegistry<Fb>;
template class PluginRegistry<Portrait>;
template class PluginRegistry<Ldc>;
template class PluginRegistry<Filter>;
template class PluginRegistry<Mfnr>;
template class PluginRegistry<Hdr>;
template class PluginRegistry<Sn>;
template class PluginRegistry<Eis>;
template class PluginRegistry<Panorama>;
template class PluginRegistry<Classify>;
template class PluginRegistry<Dd>;
template class PluginRegistry<Sat>;

template class AlgorithmPlugin<Fb>;
template class AlgorithmPlugin<Portrait>;
template class AlgorithmPlugin<Ldc>;
template class AlgorithmPlugin<Filter>;
template class AlgorithmPlugin<Mfnr>;
template class AlgorithmPlugin<Hdr>;
template class AlgorithmPlugin<Sn>;
template class AlgorithmPlugin<Eis>;
template class AlgorithmPlugin<Panorama>;
template class AlgorithmPlugin<Classify>;
template class AlgorithmPlugin<Dd>;
template class AlgorithmPlugin<Sat>;

#if ZEVCAM_CONSTANT_NAMES
namespace {

// Holds a value that is never destroyed. Built in a constant expression, it is plain data in the
// image: it exists before any initialiser runs and no exit-time destructor is registered for it.
template <typename V>
union NeverDestroyed {
    V value;
    constexpr explicit NeverDestroyed(const char* text) : value(text) {}
    constexpr ~NeverDestroyed() {}
};

}  // namespace

#define ZEVCAM_DEFINE_NAME(Tag)                               \
    constexpr NeverDestroyed<std::string> k##Tag##Name(#Tag); \
    template <>                                               \
    const std::string& getName<Tag>() {                       \
        return k##Tag##Name.value;                            \
    }
#else
// This compiler cannot build a std::string in a constant expression: the name is built on first
// use, from whichever initialiser asks first, and deliberately never destroyed, so that it
// outlives every exit-time destructor that may still log.
#define ZEVCAM_DEFINE_NAME(Tag)                                       \
    template <>                                                       \
    const std::string& getName<Tag>() {                               \
        static const std::string* const name = new std::string(#Tag); \
        return *name;                                                 \
    }
#endif

// Each name is spelled exactly like its tag.
ZEVCAM_DEFINE_NAME(Fb)
ZEVCAM_DEFINE_NAME(Portrait)
ZEVCAM_DEFINE_NAME(Ldc)
ZEVCAM_DEFINE_NAME(Filter)
ZEVCAM_DEFINE_NAME(Mfnr)
ZEVCAM_DEFINE_NAME(Hdr)
ZEVCAM_DEFINE_NAME(Sn)
ZEVCAM_DEFINE_NAME(Eis)
ZEVCAM_DEFINE_NAME(Panorama)
ZEVCAM_DEFINE_NAME(Classify)
ZEVCAM_DEFINE_NAME(Dd)
ZEVCAM_DEFINE_NAME(Sat)

#undef ZEVCAM_DEFINE_NAME

}  // namespace zevcam
