# --props-from FILE: a device's getprop output set in the host's property store before the
# command runs. A dump with any faulty line is refused whole: each problem with its line, exit 3,
# and the command does not run. What each row prints is in props_from/<row>.stdout and .stderr.
set(props_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(props_ok "[ro.product.model]: [Host]\\n\\n[vendor.debug.camera.zev.plugin.debug.level]: [0]\\n")

zevcam_tool_case(props_from EXIT 0 SETUP --text props.txt "${props_ok}"
    ARGS --props-from props.txt tuning levels 1..3)
zevcam_tool_case(props_from_faulty_lines EXIT 3
    SETUP --text props.txt "[a]: [1]\\nnot a line\\n[b]: [vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv]\\n"
    ARGS tuning levels 1..3 --props-from props.txt)
# What a device prints: a ro.* value longer than 91 characters, a value over two lines.
zevcam_tool_case(props_from_device EXIT 0 SETUP --copy ${props_data}/props_device.txt props.txt
    ARGS --props-from props.txt tuning levels 1..3)
# A value that long under another name: setting it on a device fails.
zevcam_tool_case(props_from_long_value EXIT 3
    SETUP --copy ${props_data}/props_long_vendor.txt props.txt
    ARGS --props-from props.txt tuning levels 1..3)
# A NUL byte refuses the dump, as other faulty lines do; a byte-order mark and CRLF are read.
zevcam_tool_case(props_from_nul EXIT 3 SETUP --copy ${props_data}/props_nul.txt props.txt
    ARGS --props-from props.txt tuning levels 1..3)
zevcam_tool_case(props_from_byte_order_mark EXIT 0 SETUP --copy ${props_data}/props_bom.txt props.txt
    ARGS --props-from props.txt tuning levels 1..3)
zevcam_tool_case(props_from_missing_file EXIT 3 ARGS --props-from /nonexistent.txt tuning levels 1..3)
zevcam_tool_case(props_from_endless_file EXIT 3 ARGS --props-from /dev/zero tuning levels 1..3)
zevcam_tool_case(props_from_empty_path EXIT 2 ARGS --props-from "" tuning levels 1..3)

# The plug-in framework's debug switch from a dump turns its DEBUG lines off; an explicit --prop
# wins over the dump. A long ro.* value does not keep the dump from taking effect. Standard error
# holds instance addresses, so it is matched by a pattern: INFO lines only, or DEBUG ones too.
if(TARGET zevcam_test_hdr_plugin)
    set(props_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    zevcam_tool_case(props_from_debug_switch_off EXIT 0
        STDERR [[zevcam: 2 properties set from props.txt \(--props-from\)\n(I/[^\n]*\n)+]]
        SETUP --text props.txt "${props_ok}"
        ARGS -v --props-from props.txt plugins find Hdr 16 --load ${props_plugin})
    # -v also says how many properties were set, and from where.
    zevcam_tool_case(props_from_device_debug_switch_off EXIT 0
        STDERR [[zevcam: 4 properties set from props.txt \(--props-from\)\n(I/[^\n]*\n)+]]
        SETUP --copy ${props_data}/props_device.txt props.txt
        ARGS -v --props-from props.txt plugins find Hdr 16 --load ${props_plugin})
    zevcam_tool_case(props_from_prop_wins EXIT 0
        STDERR [[zevcam: 2 properties set from props.txt \(--props-from\)\nzevcam: 1 property set by --prop\nD/Zevcam/Algo_Plugin: \[getInstance\] Hdr: uniqueKey:0\n(I/[^\n]*\n|D/[^\n]*\n)+]]
        SETUP --text props.txt "${props_ok}"
        ARGS -v --props-from props.txt plugins find Hdr 16 --load ${props_plugin}
             --prop vendor.debug.camera.zev.plugin.debug.level=1)
endif()
