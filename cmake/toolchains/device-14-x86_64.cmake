# The device configuration with clang 14 and libc++ 14 for Linux x86_64 (see device.cmake).
set(ZEVCAM_DEVICE_LLVM 14)
set(ZEVCAM_DEVICE_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/device.cmake)
