# The Android platform as this library sees it: liblog and bionic's system properties. On a
# device they come from the NDK; on a Linux host liblog is Debian's android-liblog-dev and the
# system properties are our in-process stand-in (platform/host/properties).

if(ANDROID)
    find_library(ZEVCAM_LOG_LIBRARY log REQUIRED)
    add_library(zevcam_log INTERFACE)
    target_link_libraries(zevcam_log INTERFACE ${ZEVCAM_LOG_LIBRARY})
    add_library(zevcam_system_properties INTERFACE)  # bionic's, from libc
else()
    find_path(ZEVCAM_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android REQUIRED)
    find_library(ZEVCAM_LOG_LIBRARY log PATH_SUFFIXES android REQUIRED)
    add_library(zevcam_log INTERFACE)
    target_include_directories(zevcam_log SYSTEM INTERFACE ${ZEVCAM_LOG_INCLUDE_DIR})
    target_link_libraries(zevcam_log INTERFACE ${ZEVCAM_LOG_LIBRARY})
    # The stand-in target itself is defined in platform/host; alias it early for linking.
    add_library(zevcam_system_properties INTERFACE)
    target_link_libraries(zevcam_system_properties INTERFACE zevcam_host_properties)
endif()
set_target_properties(zevcam_log PROPERTIES EXPORT_NAME log)
add_library(zevcam::log ALIAS zevcam_log)
add_library(zevcam::system_properties ALIAS zevcam_system_properties)

# libyuv, exported by libzevcam.so (see the file); its variables are read by the tests as well.
include(${CMAKE_CURRENT_LIST_DIR}/LibyuvExports.cmake)
