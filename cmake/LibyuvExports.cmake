# libyuv inside libzevcam.so. Debian's libyuv.a is linked whole into the library, and every
# extern "C" function of it is exported under libyuv's own name: that is the image API the library
# offers to whoever links against it.
#
# The archive's objects are not shared-library code: exported data (cpu_info_) or its C++ MJPEG
# internals would need relocations a shared object cannot have. A version script generated here
# from the archive's own symbol table keeps everything of libyuv that is not an extern "C" function
# local. The script keeps `global: *` for everything else: the plug-in framework's weak template
# members and static data must stay exported and interposable, so no script of ours may name them.
# Standard-library template instantiations are localised as well; they are no one's interface,
# and a plug-in built against another standard library must not bind ours.
#
# Provides:
#   zevcam_libyuv               imported static library (headers and libjpeg on its interface)
#   ZEVCAM_LIBYUV_ARCHIVE       path of libyuv.a
#   ZEVCAM_LIBYUV_EXPORTS_MAP   the generated version script
#   ZEVCAM_LIBYUV_FUNCTION_COUNT  number of extern "C" functions in the archive
#   zevcam_link_libyuv(target)  links the archive whole into `target` with the version script

include_guard(GLOBAL)

find_path(ZEVCAM_LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(ZEVCAM_LIBYUV_ARCHIVE NAMES libyuv.a REQUIRED)
# libyuv's MJPEG decoder needs libjpeg. Debian's arm64 runtime package ships only the versioned
# file, so accept it when the development link is missing.
find_library(ZEVCAM_JPEG_LIBRARY NAMES jpeg libjpeg.so.62 REQUIRED)

if(NOT CMAKE_NM)
    message(FATAL_ERROR "CMAKE_NM is not set: cannot read libyuv's symbol table")
endif()

# Re-run this step whenever the archive changes (a package upgrade).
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
set(_zevcam_yuv_local "")
foreach(_line IN LISTS _zevcam_yuv_lines)
    # "<address> <type> <name>"; archive member headers and blank lines do not match.
    if(_line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
        set(_type "${CMAKE_MATCH_1}")
        set(_name "${CMAKE_MATCH_2}")
        if(_type STREQUAL "T" AND NOT _name MATCHES "^_Z")
            list(APPEND _zevcam_yuv_functions "${_name}")
        else()
            list(APPEND _zevcam_yuv_local "${_name}")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES _zevcam_yuv_functions)
list(REMOVE_DUPLICATES _zevcam_yuv_local)
list(SORT _zevcam_yuv_local)
list(LENGTH _zevcam_yuv_functions ZEVCAM_LIBYUV_FUNCTION_COUNT)
if(ZEVCAM_LIBYUV_FUNCTION_COUNT EQUAL 0)
    message(FATAL_ERROR "no extern \"C\" functions found in ${ZEVCAM_LIBYUV_ARCHIVE}")
endif()

set(_zevcam_map "/* Generated from ${ZEVCAM_LIBYUV_ARCHIVE} by cmake/LibyuvExports.cmake. */\n")
# Standard-library instantiations over our types stay local (the pattern "std::*" below), but a
# glob on demangled names also catches functions whose RETURN type is a std one: getName<T>()
# returns a std::string, so its twelve specialisations are named exactly here, and an exact name
# wins over a glob.
set(_zevcam_families Fb Portrait Ldc Filter Mfnr Hdr Sn Eis Panorama Classify Dd Sat)
string(APPEND _zevcam_map "{\n  global:\n    *;\n")
foreach(_family IN LISTS _zevcam_families)
    string(LENGTH "${_family}" _length)
    string(APPEND _zevcam_map "    _ZN6zevcam7getNameINS_${_length}${_family}EEERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEv;\n")
endforeach()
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
message(STATUS "libyuv: ${ZEVCAM_LIBYUV_FUNCTION_COUNT} functions exported from ${ZEVCAM_LIBYUV_ARCHIVE}")

if(NOT TARGET zevcam_libyuv)
    add_library(zevcam_libyuv STATIC IMPORTED GLOBAL)
    set_target_properties(zevcam_libyuv PROPERTIES
        IMPORTED_LOCATION ${ZEVCAM_LIBYUV_ARCHIVE}
        INTERFACE_INCLUDE_DIRECTORIES ${ZEVCAM_LIBYUV_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES ${ZEVCAM_JPEG_LIBRARY})
endif()

function(zevcam_link_libyuv target)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zevcam_libyuv>")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${ZEVCAM_LIBYUV_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZEVCAM_LIBYUV_EXPORTS_MAP})
endfunction()
