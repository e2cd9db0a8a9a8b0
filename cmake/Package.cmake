# What `cmake --install` lays down: the public headers (from an explicit list), libzevcam.so, the
# host stand-ins, a CMake package (find_package(zevcam) -> zevcam::zevcam) and zevcam.pc.
include(CMakePackageConfigHelpers)

set(ZEVCAM_PUBLIC_HEADERS
    include/zevcam/zevcam.h
    include/zevcam/plugin.h
    include/zevcam/properties.h
    include/zevcam/tuning.h
    include/zevcam/watermark.h)
set(ZEVCAM_DETAIL_HEADERS
    include/zevcam/detail/export.h
    include/zevcam/detail/log.h
    include/zevcam/detail/plugin_families.h)
install(FILES ${ZEVCAM_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam)
install(FILES ${ZEVCAM_DETAIL_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam/detail)
install(FILES include/zevcfg/configuration.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcfg)

set(ZEVCAM_INSTALL_TARGETS zevcam zevcam_log)
# The text library beside it (zevcam::text), where it is built.
if(TARGET zevcam_text)
    list(APPEND ZEVCAM_INSTALL_TARGETS zevcam_text)
    install(FILES include/zevcam/text.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam)
endif()
if(NOT ANDROID)
    list(APPEND ZEVCAM_INSTALL_TARGETS zevcam_host_properties)
    install(FILES platform/host/properties/include/sys/system_properties.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam/host/sys)
    install(FILES platform/host/properties/include/host_properties/property_dump.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam/host/host_properties)
    if(TARGET zevcam_host_zevcfg_ini)
        list(APPEND ZEVCAM_INSTALL_TARGETS zevcam_host_zevcfg_ini)
        set_target_properties(zevcam_host_zevcfg_ini PROPERTIES EXPORT_NAME zevcfg_ini)
        install(FILES platform/host/zevcfg_ini/include/zevcfg_ini/ini_provider.h
                      platform/host/zevcfg_ini/include/zevcfg_ini/ini_origins.h
                DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zevcam/host/zevcfg_ini)
    endif()
endif()
install(TARGETS ${ZEVCAM_INSTALL_TARGETS} EXPORT zevcamTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ZEVCAM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zevcam)
install(EXPORT zevcamTargets NAMESPACE zevcam:: DESTINATION ${ZEVCAM_CMAKE_DIR})
configure_package_config_file(cmake/zevcamConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/zevcamConfig.cmake INSTALL_DESTINATION ${ZEVCAM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zevcamConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zevcamConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/zevcamConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/ZevcamPlugin.cmake
        DESTINATION ${ZEVCAM_CMAKE_DIR})

# pkg-config: liblog for plug-ins that log (and for those built against older headers, whose
# framework templates log). No compiler-specific flag: docs/plugins.md says what a GCC build adds.
if(ANDROID)
    set(ZEVCAM_PC_LOG_CFLAGS "")
    set(ZEVCAM_PC_LOG_LIBS "-llog")
else()
    get_filename_component(ZEVCAM_PC_LOG_LIBDIR ${ZEVCAM_LOG_LIBRARY} DIRECTORY)
    set(ZEVCAM_PC_LOG_CFLAGS "-I${ZEVCAM_LOG_INCLUDE_DIR}")
    set(ZEVCAM_PC_LOG_LIBS "-L${ZEVCAM_PC_LOG_LIBDIR} -Wl,-rpath,${ZEVCAM_PC_LOG_LIBDIR} -llog")
endif()
# The prefix as seen from the .pc file's own folder (lib/pkgconfig, or deeper with multiarch).
file(RELATIVE_PATH ZEVCAM_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" ZEVCAM_PC_UP "${ZEVCAM_PC_UP}")
configure_file(cmake/zevcam.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zevcam.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zevcam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET zevcam_text)
    configure_file(cmake/zevcam-text.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zevcam-text.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zevcam-text.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
