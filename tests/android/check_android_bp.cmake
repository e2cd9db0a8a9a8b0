# Script mode: see CMakeLists.txt beside this file. BLUEPRINT is the Android.bp file, SOURCES the
# zevcam target's sources (relative, sorted), LOGO the logo genrule's inputs as CMake has them
# (TEMPLATE=, ASSET=, IMAGE_BYTES=, ARRAY_BYTES=).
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
message(STATUS "Android.bp: ${count} sources and the logo genrule match the CMake target")
