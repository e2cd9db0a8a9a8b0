# zevcam_add_plugin(<name> [MODULE | SHARED] SOURCES <source>... [LINK_LIBRARIES <library>...])
#
# Builds a plug-in library for libzevcam: a MODULE (loaded with dlopen, the default) or a SHARED
# library, linked to zevcam::zevcam (which brings C++20 and, with GCC, -fno-gnu-unique), with
# hidden visibility for the plug-in's own symbols (mark what a host must dlsym() as default). The
# plug-in defines none of the framework's symbols, only references them, so nothing else is
# needed for its registrations to reach libzevcam's registries however a camera process loads it.
#
# Shipped with the CMake package (find_package(zevcam)); a project that adds libzevcam's source
# tree has it too.
function(zevcam_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "MODULE;SHARED" "" "SOURCES;LINK_LIBRARIES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zevcam_add_plugin(${name}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "zevcam_add_plugin(${name}): no SOURCES")
    endif()
    if(ARG_MODULE AND ARG_SHARED)
        message(FATAL_ERROR "zevcam_add_plugin(${name}): MODULE or SHARED, not both")
    endif()
    set(type MODULE)
    if(ARG_SHARED)
        set(type SHARED)
    endif()
    add_library(${name} ${type} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zevcam::zevcam ${ARG_LINK_LIBRARIES})
    target_compile_features(${name} PRIVATE cxx_std_20)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
