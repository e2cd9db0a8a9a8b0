# The device configuration with clang 19 and libc++ 19 for Linux aarch64 (see device.cmake).
set(ZEVCAM_DEVICE_LLVM 19)
set(ZEVCAM_DEVICE_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/device.cmake)
