// The twelve plug-in families, in the framework's family order (the order of start-up, Fb first).
// ZEVCAM_PLUGIN_FAMILIES(X) expands to X(Tag) for each family tag in that order; the library, its
// header and the tool all list the families from here.
#pragma once

#define ZEVCAM_PLUGIN_FAMILIES(X) \
    X(Fb)                         \
    X(Portrait)                   \
    X(Ldc)                        \
    X(Filter)                     \
    X(Mfnr)                       \
    X(Hdr)                        \
    X(Sn)                         \
    X(Eis)                        \
    X(Panorama)                   \
    X(Classify)                   \
    X(Dd)                         \
    X(Sat)
