# libyuv inside libzevcam.so. A libyuv archive is linked whole into the library, which exports
# libyuv's public interface under libyuv's own names, so that a libyuv client linked against
# libzevcam.so alone links and behaves as with libyuv itself:
#   - every extern "C" function;
#   - libyuv's data outside C++ namespaces: the twelve colour-matrix tables the *Matrix functions
#     take, cpu_info_ (which the inline TestCpuFlag of <libyuv/cpu_id.h> reads) and the one table
#     <libyuv/row.h> declares;
#   - the class MJpegDecoder of <libyuv/mjpeg_decoder.h>, its static data members included.
# The data is one object for the library and its clients: it stays preemptible (default
# visibility, no -Bsymbolic), and libyuv's code reaches it through the GOT, so a client's copy
# relocation is the object the library uses too. That needs libyuv built as shared-library code:
# Debian's libyuv.a is position-dependent (PC-relative data references), which a shared object
# can only keep by binding the data locally, a second object beside a client's copy.
# scripts/libyuv-pic.sh (run by scripts/install-deps.sh) builds Debian's source package of the
# installed libyuv-dev with -fPIC, once per machine, and links it as
# build/libyuv-pic/<version>/<arch>/.
#
# ZEVCAM_LIBYUV_PIC selects:
#   AUTO (default)  that build when it is there; otherwise Debian's libyuv.a, with its functions
#                   only exported and a warning saying so
#   ON              that build (or the ZEVCAM_LIBYUV_ARCHIVE given, taken as position-independent);
#                   configuring fails when it is missing
#   OFF             Debian's libyuv.a (or the archive given), functions only
# ZEVCAM_LIBYUV_ARCHIVE and ZEVCAM_LIBYUV_INCLUDE_DIR given on the command line name another
# archive (an NDK build of libyuv, say) and its headers.
#
# Everything else of libyuv is local, by a version script generated here from the archive's own
# symbol table. The script keeps `global: *` for everything else: the plug-in framework's weak
# template members and static data must stay exported and interposable, so no script of ours may
# name them. Standard-library template instantiations are localised as well; they are no one's
# interface, and a plug-in built against another standard library must not bind ours.
#
# Provides:
#   zevcam_libyuv                  imported static library (headers and libjpeg on its interface)
#   ZEVCAM_LIBYUV_ARCHIVE          path of the archive linked
#   ZEVCAM_LIBYUV_INCLUDE_DIR      libyuv's include folder (on zevcam::zevcam's interface)
#   ZEVCAM_LIBYUV_EXPORTS_DATA     TRUE when the data and the decoder class are exported
#   ZEVCAM_LIBYUV_EXPORTS_MAP      the generated version script
#   ZEVCAM_LIBYUV_FUNCTION_COUNT, ZEVCAM_LIBYUV_DATA_COUNT, ZEVCAM_LIBYUV_CLASS_MEMBER_COUNT
#                                  how many of each libzevcam.so exports
#   zevcam_link_libyuv(target)     links the archive whole into `target` with the version script

include_guard(GLOBAL)

set(ZEVCAM_LIBYUV_PIC AUTO CACHE STRING
    "Export libyuv's data and MJPEG decoder too, from a position-independent libyuv (AUTO, ON, OFF)")
set_property(CACHE ZEVCAM_LIBYUV_PIC PROPERTY STRINGS AUTO ON OFF)
set(ZEVCAM_LIBYUV_PIC_ROOT ${PROJECT_SOURCE_DIR}/build/libyuv-pic CACHE PATH
    "Where scripts/libyuv-pic.sh keeps its builds (<version>/<arch>/libyuv.a)")

# Debian's archive and headers: the fallback, and the reference the PIC build is checked against.
find_path(ZEVCAM_LIBYUV_SYSTEM_INCLUDE_DIR libyuv.h)
find_library(ZEVCAM_LIBYUV_SYSTEM_ARCHIVE NAMES libyuv.a)
# Debian's libyuv.so: the tests compare libzevcam.so's libyuv with it.
find_library(ZEVCAM_LIBYUV_SYSTEM_SHARED NAMES libyuv.so libyuv.so.0)
# libyuv's MJPEG decoder needs libjpeg. Debian's arm64 runtime package ships only the versioned
# file, so accept it when the development link is missing.
find_library(ZEVCAM_JPEG_LIBRARY NAMES jpeg libjpeg.so.62 REQUIRED)

if(NOT CMAKE_NM)
    message(FATAL_ERROR "CMAKE_NM is not set: cannot read libyuv's symbol table")
endif()

# An archive of one's own: given on the command line and not Debian's (an older build tree may
# hold Debian's from an earlier version of this file).
set(_zevcam_yuv_given FALSE)
if(DEFINED CACHE{ZEVCAM_LIBYUV_ARCHIVE} AND NOT "$CACHE{ZEVCAM_LIBYUV_ARCHIVE}" STREQUAL ""
   AND NOT "$CACHE{ZEVCAM_LIBYUV_ARCHIVE}" STREQUAL "${ZEVCAM_LIBYUV_SYSTEM_ARCHIVE}")
    set(_zevcam_yuv_given TRUE)
endif()

# Values an earlier version of this file cached from Debian's package: chosen afresh below.
if("$CACHE{ZEVCAM_LIBYUV_ARCHIVE}" STREQUAL "${ZEVCAM_LIBYUV_SYSTEM_ARCHIVE}")
    unset(ZEVCAM_LIBYUV_ARCHIVE CACHE)
endif()
if("$CACHE{ZEVCAM_LIBYUV_INCLUDE_DIR}" STREQUAL "${ZEVCAM_LIBYUV_SYSTEM_INCLUDE_DIR}")
    unset(ZEVCAM_LIBYUV_INCLUDE_DIR CACHE)
endif()

# The PIC build for the libyuv-dev installed for the target architecture; a device build's is
# made with its own compiler and C++ library (scripts/libyuv-pic.sh device<LLVM>-<arch>).
set(_zevcam_yuv_build ${CMAKE_SYSTEM_PROCESSOR})
if(ZEVCAM_DEVICE_BUILD)
    set(_zevcam_yuv_build device${ZEVCAM_DEVICE_LLVM}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(_zevcam_yuv_pic_dir "")
set(_zevcam_yuv_pic_why "")
if(NOT _zevcam_yuv_given AND NOT ZEVCAM_LIBYUV_PIC STREQUAL "OFF")
    set(_zevcam_deb_arch "")
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        set(_zevcam_deb_arch amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
        set(_zevcam_deb_arch arm64)
    endif()
    find_program(ZEVCAM_DPKG_QUERY dpkg-query)
    if(_zevcam_deb_arch AND ZEVCAM_DPKG_QUERY AND NOT ANDROID)
        execute_process(
            COMMAND ${ZEVCAM_DPKG_QUERY} -W "-f=\${Version}" libyuv-dev:${_zevcam_deb_arch}
            OUTPUT_VARIABLE _zevcam_yuv_version ERROR_QUIET RESULT_VARIABLE _zevcam_rc)
        if(_zevcam_rc EQUAL 0 AND _zevcam_yuv_version)
            # The key of scripts/libyuv-pic.sh: the Debian version with '~' and ':' made '_'.
            string(REGEX REPLACE "[~:]" "_" _zevcam_yuv_key "${_zevcam_yuv_version}")
            set(_zevcam_candidate ${ZEVCAM_LIBYUV_PIC_ROOT}/${_zevcam_yuv_key})
            if(EXISTS ${_zevcam_candidate}/${_zevcam_yuv_build}/libyuv.a
               AND EXISTS ${_zevcam_candidate}/include/libyuv.h)
                set(_zevcam_yuv_pic_dir ${_zevcam_candidate})
            else()
                set(_zevcam_yuv_pic_why
                    "no build of libyuv ${_zevcam_yuv_version} for ${_zevcam_yuv_build} in ${_zevcam_candidate}")
            endif()
        else()
            set(_zevcam_yuv_pic_why "libyuv-dev:${_zevcam_deb_arch} is not installed")
        endif()
    else()
        set(_zevcam_yuv_pic_why "no Debian libyuv-dev package to match for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
endif()

if(_zevcam_yuv_given)
    set(ZEVCAM_LIBYUV_ARCHIVE $CACHE{ZEVCAM_LIBYUV_ARCHIVE})
    if(DEFINED CACHE{ZEVCAM_LIBYUV_INCLUDE_DIR})
        set(ZEVCAM_LIBYUV_INCLUDE_DIR $CACHE{ZEVCAM_LIBYUV_INCLUDE_DIR})
    else()
        set(ZEVCAM_LIBYUV_INCLUDE_DIR ${ZEVCAM_LIBYUV_SYSTEM_INCLUDE_DIR})
    endif()
    if(ZEVCAM_LIBYUV_PIC STREQUAL "ON")
        set(ZEVCAM_LIBYUV_EXPORTS_DATA TRUE)
    else()
        set(ZEVCAM_LIBYUV_EXPORTS_DATA FALSE)
        message(STATUS "libyuv: ${ZEVCAM_LIBYUV_ARCHIVE} taken as position-dependent: functions "
                       "only (set ZEVCAM_LIBYUV_PIC=ON if it is built with -fPIC)")
    endif()
elseif(_zevcam_yuv_pic_dir)
    set(ZEVCAM_LIBYUV_ARCHIVE ${_zevcam_yuv_pic_dir}/${_zevcam_yuv_build}/libyuv.a)
    set(ZEVCAM_LIBYUV_INCLUDE_DIR ${_zevcam_yuv_pic_dir}/include)
    set(ZEVCAM_LIBYUV_EXPORTS_DATA TRUE)
elseif(ZEVCAM_LIBYUV_PIC STREQUAL "ON")
    message(FATAL_ERROR "libyuv: ZEVCAM_LIBYUV_PIC is ON, but there is ${_zevcam_yuv_pic_why}. "
                        "Run scripts/install-deps.sh (or scripts/libyuv-pic.sh "
                        "${_zevcam_yuv_build}) and configure again.")
else()
    if(NOT ZEVCAM_LIBYUV_SYSTEM_ARCHIVE OR NOT ZEVCAM_LIBYUV_SYSTEM_INCLUDE_DIR)
        message(FATAL_ERROR "libyuv: neither a position-independent build nor Debian's libyuv.a "
                            "and libyuv.h found (install libyuv-dev: scripts/install-deps.sh)")
    endif()
    set(ZEVCAM_LIBYUV_ARCHIVE ${ZEVCAM_LIBYUV_SYSTEM_ARCHIVE})
    set(ZEVCAM_LIBYUV_INCLUDE_DIR ${ZEVCAM_LIBYUV_SYSTEM_INCLUDE_DIR})
    set(ZEVCAM_LIBYUV_EXPORTS_DATA FALSE)
    if(ZEVCAM_LIBYUV_PIC STREQUAL "AUTO")
        message(WARNING "libyuv: ${_zevcam_yuv_pic_why}, so libzevcam.so exports libyuv's "
                        "functions only, from the position-dependent ${ZEVCAM_LIBYUV_ARCHIVE}: not "
                        "its colour-matrix tables, cpu_info_ nor MJpegDecoder, and libyuv clients "
                        "that use those do not link against it. Run scripts/libyuv-pic.sh "
                        "${_zevcam_yuv_build} and configure again for the whole interface, or "
                        "set ZEVCAM_LIBYUV_PIC=OFF to accept this.")
    endif()
endif()
if(NOT EXISTS ${ZEVCAM_LIBYUV_ARCHIVE} OR NOT EXISTS ${ZEVCAM_LIBYUV_INCLUDE_DIR}/libyuv.h)
    message(FATAL_ERROR "libyuv: no ${ZEVCAM_LIBYUV_ARCHIVE}, or no libyuv.h in "
                        "${ZEVCAM_LIBYUV_INCLUDE_DIR} (ZEVCAM_LIBYUV_INCLUDE_DIR)")
endif()

# Re-run this step whenever the archive changes (a package upgrade, a rebuild of the PIC archive).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEVCAM_LIBYUV_ARCHIVE})

execute_process(
    COMMAND ${CMAKE_NM} -g --defined-only ${ZEVCAM_LIBYUV_ARCHIVE}
    OUTPUT_VARIABLE _zevcam_yuv_nm
    ERROR_QUIET  # nm complains about objects without symbols (other architectures' rows)
    RESULT_VARIABLE _zevcam_yuv_nm_result)
if(NOT _zevcam_yuv_nm_result EQUAL 0)
    message(FATAL_ERROR "${CMAKE_NM} failed on ${ZEVCAM_LIBYUV_ARCHIVE}")
endif()

string(REPLACE ";" "\\;" _zevcam_yuv_nm "${_zevcam_yuv_nm}")
string(REPLACE "\n" ";" _zevcam_yuv_lines "${_zevcam_yuv_nm}")
set(_zevcam_yuv_functions "")
set(_zevcam_yuv_data "")
set(_zevcam_yuv_class "")
set(_zevcam_yuv_local "")
foreach(_line IN LISTS _zevcam_yuv_lines)
    # "<address> <type> <name>"; archive member headers and blank lines do not match.
    if(_line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
        set(_type "${CMAKE_MATCH_1}")
        set(_name "${CMAKE_MATCH_2}")
        if(_type STREQUAL "T" AND NOT _name MATCHES "^_Z")
            list(APPEND _zevcam_yuv_functions "${_name}")
        elseif(ZEVCAM_LIBYUV_EXPORTS_DATA AND _type MATCHES "^[BDR]$" AND NOT _name MATCHES "^_Z")
            list(APPEND _zevcam_yuv_data "${_name}")
        elseif(ZEVCAM_LIBYUV_EXPORTS_DATA AND _type MATCHES "^[TR]$"
               AND _name MATCHES "^_Z(N|NK|TVN|TIN|TSN)6libyuv12MJpegDecoder")
            # Members (constructors, static data members) and, were it polymorphic, its vtable
            # and type information.
            list(APPEND _zevcam_yuv_class "${_name}")
        else()
            list(APPEND _zevcam_yuv_local "${_name}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES _zevcam_yuv_functions)
list(REMOVE_DUPLICATES _zevcam_yuv_data)
list(REMOVE_DUPLICATES _zevcam_yuv_class)
list(REMOVE_DUPLICATES _zevcam_yuv_local)
list(SORT _zevcam_yuv_local)
list(LENGTH _zevcam_yuv_functions ZEVCAM_LIBYUV_FUNCTION_COUNT)
list(LENGTH _zevcam_yuv_data ZEVCAM_LIBYUV_DATA_COUNT)
list(LENGTH _zevcam_yuv_class ZEVCAM_LIBYUV_CLASS_MEMBER_COUNT)
if(ZEVCAM_LIBYUV_FUNCTION_COUNT EQUAL 0)
    message(FATAL_ERROR "no extern \"C\" functions found in ${ZEVCAM_LIBYUV_ARCHIVE}")
endif()
if(ZEVCAM_LIBYUV_EXPORTS_DATA AND (NOT "cpu_info_" IN_LIST _zevcam_yuv_data
                                   OR ZEVCAM_LIBYUV_CLASS_MEMBER_COUNT EQUAL 0))
    message(FATAL_ERROR "${ZEVCAM_LIBYUV_ARCHIVE} has no cpu_info_ or no MJpegDecoder: "
                        "not a libyuv built with its MJPEG decoder")
endif()

set(_zevcam_map "/* Generated from ${ZEVCAM_LIBYUV_ARCHIVE} by cmake/LibyuvExports.cmake. */\n")
# Standard-library instantiations over our types stay local (the pattern "std::*" below), but a
# glob on demangled names also catches functions whose RETURN type is a std one: getName<T>()
# returns a std::string, so its specialisations are kept global by a glob on their mangled name,
# which takes precedence over that local one with GNU ld and lld alike. A glob, not the exact
# names: the string's mangling is the C++ library's (std::__cxx11:: in libstdc++, std::__1:: in
# libc++), and lld's --no-undefined-version refuses an exact name that no object defines.
string(APPEND _zevcam_map "{\n  global:\n    *;\n    _ZN6zevcam7getNameI*;\n")
string(APPEND _zevcam_map "  local:\n")
foreach(_name IN LISTS _zevcam_yuv_local)
    string(APPEND _zevcam_map "    ${_name};\n")
endforeach()
# Standard-library instantiations, by their mangled owner: code and data of namespace std and
# __gnu_cxx (members, vtables, typeinfo and guard variables). The mangled prefixes are exact about
# the owner, where the demangled names of function templates begin with their return type.
# Function-local statics of standard-library functions (_ZZ, with their guards _ZGVZ) too.
foreach(_prefix IN ITEMS _ZNSt _ZNKSt _ZSt _ZTVSt _ZTISt _ZTSSt _ZTVNSt _ZTINSt _ZTSNSt _ZGVNSt
                         _ZZNSt _ZZNKSt _ZGVZNSt _ZGVZNKSt
                         _ZN9__gnu_cxx _ZNK9__gnu_cxx _ZTVN9__gnu_cxx _ZTIN9__gnu_cxx
                         _ZTSN9__gnu_cxx)
    string(APPEND _zevcam_map "    ${_prefix}*;\n")
endforeach()
string(APPEND _zevcam_map "    extern \"C++\" {\n      std::*;\n    };\n};\n")
set(ZEVCAM_LIBYUV_EXPORTS_MAP ${CMAKE_BINARY_DIR}/zevcam_exports.map)
# Written only when the text changes, so an unchanged archive does not relink the library.
file(CONFIGURE OUTPUT ${ZEVCAM_LIBYUV_EXPORTS_MAP} CONTENT "${_zevcam_map}" @ONLY)
if(ZEVCAM_LIBYUV_EXPORTS_DATA)
    message(STATUS "libyuv: ${ZEVCAM_LIBYUV_FUNCTION_COUNT} functions, ${ZEVCAM_LIBYUV_DATA_COUNT} "
                   "data objects and ${ZEVCAM_LIBYUV_CLASS_MEMBER_COUNT} MJpegDecoder members "
                   "exported from ${ZEVCAM_LIBYUV_ARCHIVE}")
else()
    message(STATUS "libyuv: ${ZEVCAM_LIBYUV_FUNCTION_COUNT} functions exported from "
                   "${ZEVCAM_LIBYUV_ARCHIVE}")
endif()

if(NOT TARGET zevcam_libyuv)
    add_library(zevcam_libyuv STATIC IMPORTED GLOBAL)
    set_target_properties(zevcam_libyuv PROPERTIES
        IMPORTED_LOCATION ${ZEVCAM_LIBYUV_ARCHIVE}
        INTERFACE_INCLUDE_DIRECTORIES ${ZEVCAM_LIBYUV_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES ${ZEVCAM_JPEG_LIBRARY})
endif()

# libyuv's headers go with the library: the ones the archive was built with, installed under
# include/zevcam/libyuv so that they cannot shadow another libyuv's for programs that do not link
# us, and on zevcam::zevcam's include path, so that its clients write #include <libyuv.h>.
set(ZEVCAM_LIBYUV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zevcam/libyuv)
install(FILES ${ZEVCAM_LIBYUV_INCLUDE_DIR}/libyuv.h DESTINATION ${ZEVCAM_LIBYUV_INSTALL_INCLUDEDIR})
install(DIRECTORY ${ZEVCAM_LIBYUV_INCLUDE_DIR}/libyuv DESTINATION ${ZEVCAM_LIBYUV_INSTALL_INCLUDEDIR})

function(zevcam_link_libyuv target)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zevcam_libyuv>")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${ZEVCAM_LIBYUV_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZEVCAM_LIBYUV_EXPORTS_MAP})
    target_include_directories(${target} SYSTEM PUBLIC
        $<BUILD_INTERFACE:${ZEVCAM_LIBYUV_INCLUDE_DIR}>
        $<INSTALL_INTERFACE:${ZEVCAM_LIBYUV_INSTALL_INCLUDEDIR}>)
endfunction()
