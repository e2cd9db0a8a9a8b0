# getprop: the host's properties as a device's getprop shows them, from --props-from and --prop.
# What each row prints is in getprop/<row>.stdout and .stderr.
set(gp_dump --copy ${CMAKE_CURRENT_SOURCE_DIR}/data/props_device.txt device.txt)

# Every property as "[name]: [value]" (a long ro.* value whole, a value over lines as getprop
# prints it), which --props-from reads back (tests/tools/tuning/read_back.py).
zevcam_tool_case(getprop_all EXIT 0 SETUP ${gp_dump}
    ARGS --props-from device.txt --prop vendor.debug.camera.zev.plugin.debug.level=1 getprop)
# A long ro.* value as the library's legacy read answers it.
zevcam_tool_case(getprop_long_ro EXIT 0 SETUP ${gp_dump}
    ARGS --props-from device.txt getprop ro.build.fingerprint)
# One property as the library's readers get it; unset: an empty line and exit 1.
zevcam_tool_case(getprop_one EXIT 0
    ARGS --prop vendor.debug.camera.zev.plugin.enable.multiinst=0 getprop vendor.debug.camera.zev.plugin.enable.multiinst)
zevcam_tool_case(getprop_unset EXIT 1 ARGS getprop vendor.nothing)
# -v on any command says how many properties were set, and from where.
zevcam_tool_case(getprop_verbose EXIT 0 SETUP ${gp_dump}
    ARGS -v --props-from device.txt --prop vendor.a=1 --prop vendor.b=2 getprop vendor.a)
