# Script mode: see CMakeLists.txt beside this file. BLUEPRINT is the Android.bp file, SOURCES the
# zevcam target's sources (relative, sorted), TEXT_SOURCES the zevcam_text target's (empty when it
# is not built), LOGO the logo genrule's inputs as CMake has them
# (TEMPLATE=, ASSET=, IMAGE_BYTES=, ARRAY_BYTES=), DEVICE_FLAGS the device configuration's flag
# lists (cmake/DeviceFlags.cmake) and CXX_STANDARD the zevcam target's C++ standard.
file(READ ${BLUEPRINT} text)
string(REGEX REPLACE "//[^\n]*" "" text "${text}")

# The text of the module whose name is `name`: from its name to the next top-level module.
function(module_text name out)
    string(FIND "${text}" "name: \"${name}\"" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "Android.bp: no module named ${name}")
    endif()
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "\n}" end)
    string(SUBSTRING "${rest}" 0 ${end} rest)
    set(${out} "${rest}" PARENT_SCOPE)
endfunction()

# The quoted strings of the list property `property` ("srcs: [ ... ]") of `module`.
function(list_property module property out)
    if(NOT module MATCHES "[ \n]${property}: \\[([^]]*)\\]")
        message(FATAL_ERROR "Android.bp: no ${property} list")
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"" items "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "" items "${items}")
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

set(failures "")

module_text(libzevcam library)
list_property("${library}" srcs bp_sources)
list(SORT bp_sources)
if(NOT bp_sources STREQUAL SOURCES)
    set(only_bp ${bp_sources})
    list(REMOVE_ITEM only_bp ${SOURCES})
    set(only_cmake ${SOURCES})
    list(REMOVE_ITEM only_cmake ${bp_sources})
    string(APPEND failures "libzevcam srcs differ from the CMake target's:\n"
                           "  only in Android.bp: ${only_bp}\n  only in CMake: ${only_cmake}\n")
endif()

# The text library's module lists what CMake compiles into libzevcam_text.so.
string(FIND "${text}" "name: \"libzevcam_text\"" text_module_at)
if(TEXT_SOURCES AND text_module_at EQUAL -1)
    string(APPEND failures "no module libzevcam_text, which CMake builds\n")
elseif(TEXT_SOURCES)
    module_text(libzevcam_text text_module)
    list_property("${text_module}" srcs bp_text_sources)
    list(SORT bp_text_sources)
    if(NOT bp_text_sources STREQUAL TEXT_SOURCES)
        set(only_bp ${bp_text_sources})
        list(REMOVE_ITEM only_bp ${TEXT_SOURCES})
        set(only_cmake ${TEXT_SOURCES})
        list(REMOVE_ITEM only_cmake ${bp_text_sources})
        string(APPEND failures "libzevcam_text srcs differ from the CMake target's:\n"
                               "  only in Android.bp: ${only_bp}\n  only in CMake: ${only_cmake}\n")
    endif()
endif()

# The module's own flags and standard are the device configuration's: the CMake device build
# gives the library the same, so that it is the build the vendor tree does.
include(${DEVICE_FLAGS})
list_property("${library}" cflags bp_cflags)
if(NOT bp_cflags STREQUAL ZEVCAM_DEVICE_MODULE_CFLAGS)
    string(APPEND failures "libzevcam cflags '${bp_cflags}', the device configuration's "
                           "ZEVCAM_DEVICE_MODULE_CFLAGS '${ZEVCAM_DEVICE_MODULE_CFLAGS}'\n")
endif()
if(NOT library MATCHES "[ \n]cpp_std: \"([^\"]*)\"")
    string(APPEND failures "libzevcam sets no cpp_std\n")
elseif(NOT CMAKE_MATCH_1 STREQUAL ZEVCAM_DEVICE_CPP_STD)
    string(APPEND failures "libzevcam cpp_std '${CMAKE_MATCH_1}', the device configuration's "
                           "'${ZEVCAM_DEVICE_CPP_STD}'\n")
endif()
if(NOT ZEVCAM_DEVICE_CPP_STD STREQUAL "c++${CXX_STANDARD}")
    string(APPEND failures "the device configuration's standard ${ZEVCAM_DEVICE_CPP_STD}, CMake "
                           "builds the library as C++${CXX_STANDARD}\n")
endif()

foreach(entry IN LISTS LOGO)
    string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${entry}")
    set(logo_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
module_text(libzevcam_logo_asm genrule)
list_property("${genrule}" srcs bp_logo_inputs)
list(SORT bp_logo_inputs)
set(cmake_logo_inputs ${logo_TEMPLATE} ${logo_ASSET})
list(SORT cmake_logo_inputs)
if(NOT bp_logo_inputs STREQUAL cmake_logo_inputs)
    string(APPEND failures "logo genrule srcs '${bp_logo_inputs}', CMake uses '${cmake_logo_inputs}'\n")
endif()
foreach(size IMAGE_BYTES ARRAY_BYTES)
    if(NOT genrule MATCHES "@ZEVCAM_LOGO_${size}@\\|([0-9]+)\\|")
        string(APPEND failures "logo genrule sets no @ZEVCAM_LOGO_${size}@\n")
    elseif(NOT CMAKE_MATCH_1 EQUAL logo_${size})
        string(APPEND failures
               "logo genrule: ${size} ${CMAKE_MATCH_1}, CMake: ${logo_${size}}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Android.bp does not build what CMake builds:\n${failures}")
endif()
list(LENGTH SOURCES count)
message(STATUS "Android.bp: ${count} sources, the module's cflags and cpp_std and the logo "
               "genrule match the CMake target and the device configuration")
