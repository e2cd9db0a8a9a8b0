# The device configuration with clang 19 and libc++ 19 for Linux x86_64 (see device.cmake).
set(ZEVCAM_DEVICE_LLVM 19)
set(ZEVCAM_DEVICE_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/device.cmake)
