# Compiling through ccache (our presets and scripts turn it on; off for everyone else). The
# checkout is ccache's base directory: ccache hands the compiler paths below it relative to the
# build folder, so that a clone in another folder reuses what an earlier checkout compiled. The
# compiler maps the checkout to "." in debug information and __FILE__, which keeps the objects
# free of the checkout's place with or without ccache (and lets ccache leave the working folder
# out of the key of a -g compile).
#
# Provides ZEVCAM_COMPILER_LAUNCHER, the command to put before a compiler run outside CMake's own
# rules (custom commands, sub-builds: -DCMAKE_<LANG>_COMPILER_LAUNCHER=...), empty without ccache.
# A launcher given on the command line is kept, unless it is ccache itself, which is given the
# base directory.

include_guard(GLOBAL)

option(ZEVCAM_CCACHE
       "Compile through ccache when it is installed, with this checkout as its base directory" OFF)

set(ZEVCAM_COMPILER_LAUNCHER "")
if(NOT ZEVCAM_CCACHE)
    return()
endif()

set(ZEVCAM_CCACHE_BASEDIR ${PROJECT_SOURCE_DIR} CACHE PATH
    "ccache's base directory: compiles below it are shared between checkouts at other places")
add_compile_options(-ffile-prefix-map=${ZEVCAM_CCACHE_BASEDIR}=.)

find_program(ZEVCAM_CCACHE_PROGRAM ccache)
find_program(ZEVCAM_ENV_PROGRAM env)
if(NOT ZEVCAM_CCACHE_PROGRAM OR NOT ZEVCAM_ENV_PROGRAM)
    message(STATUS "ccache: not installed, compiling without it")
    return()
endif()
# ccache 4.7 takes its settings from the environment only.
set(ZEVCAM_COMPILER_LAUNCHER
    ${ZEVCAM_ENV_PROGRAM} CCACHE_BASEDIR=${ZEVCAM_CCACHE_BASEDIR} ${ZEVCAM_CCACHE_PROGRAM})
foreach(lang C CXX)
    set(given "${CMAKE_${lang}_COMPILER_LAUNCHER}")
    get_filename_component(given_name "${given}" NAME)
    if(given STREQUAL "" OR given_name STREQUAL "ccache")
        set(CMAKE_${lang}_COMPILER_LAUNCHER ${ZEVCAM_COMPILER_LAUNCHER})
    endif()
endforeach()
