# Installed artefacts: headers, libraries and the package files (cmake/Package.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
