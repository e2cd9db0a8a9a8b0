# Installed artefacts are added by cmake/Package.cmake once the package files exist.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
endif()
