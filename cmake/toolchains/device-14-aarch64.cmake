# The device configuration with clang 14 and libc++ 14 for Linux aarch64 (see device.cmake).
set(ZEVCAM_DEVICE_LLVM 14)
set(ZEVCAM_DEVICE_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/device.cmake)
