# --props-from FILE: a device's getprop output set in the host's property store before the
# command runs. A dump with any faulty line is refused whole: each problem with its line, exit 3,
# and the command does not run.
set(props_ok "[ro.product.model]: [Host]\\n\\n[vendor.debug.camera.zev.plugin.debug.level]: [0]\\n")

zevcam_tool_case(props_from EXIT 0 STDOUT "1,2,3\n" SETUP --text props.txt "${props_ok}"
    ARGS --props-from props.txt levels 1..3)
zevcam_tool_case(props_from_faulty_lines EXIT 3
    STDERR [[zevcam: props.txt:2: expected \[name\]: \[value\]\nzevcam: props.txt:3: the value of b has 92 characters\x3b a property holds at most 91\n]]
    SETUP --text props.txt "[a]: [1]\\nnot a line\\n[b]: [vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv]\\n"
    ARGS levels 1..3 --props-from props.txt)
zevcam_tool_case(props_from_missing_file EXIT 3
    STDERR [[zevcam: cannot read /nonexistent.txt: No such file or directory\n]]
    ARGS --props-from /nonexistent.txt levels 1..3)
zevcam_tool_case(props_from_endless_file EXIT 3
    STDERR [[zevcam: /dev/zero holds more than 4194304 bytes\n]]
    ARGS --props-from /dev/zero levels 1..3)
zevcam_tool_case(props_from_empty_path EXIT 2
    STDERR [[zevcam levels: --props-from: must not be empty\n.*]] ARGS --props-from "" levels 1..3)

# The plug-in framework's debug switch from a dump turns its DEBUG lines off; an explicit --prop
# wins over the dump.
if(TARGET zevcam_test_hdr_plugin)
    set(props_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    zevcam_tool_case(props_from_debug_switch_off EXIT 0 STDOUT [[Hdr: provider for id 16 \(0x10\) found.*]]
        STDERR [[(I/[^\n]*\n)+]] SETUP --text props.txt "${props_ok}"
        ARGS -v --props-from props.txt plugins find Hdr 16 --load ${props_plugin})
    zevcam_tool_case(props_from_prop_wins EXIT 0 STDOUT [[Hdr: provider for id 16 \(0x10\) found.*]]
        STDERR [[D/Zevcam/Algo_Plugin: \[getInstance\] Hdr: uniqueKey:0\n.*]]
        SETUP --text props.txt "${props_ok}"
        ARGS -v --props-from props.txt plugins find Hdr 16 --load ${props_plugin}
             --prop vendor.debug.camera.zev.plugin.debug.level=1)
endif()
