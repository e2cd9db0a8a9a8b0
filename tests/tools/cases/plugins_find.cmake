set(families "Fb, Portrait, Ldc, Filter, Mfnr, Hdr, Sn, Eis, Panorama, Classify, Dd, Sat")
zevcam_tool_case(plugins_find_empty_family EXIT 2
    STDERR "zevcam plugins find: FAMILY: '' is not one of ${families} \\(case-sensitive\\)\n.*"
    ARGS plugins find "" 4)
zevcam_tool_case(plugins_find_family_case EXIT 2
    STDERR "zevcam plugins find: FAMILY: 'hdr' is not one of ${families} \\(case-sensitive\\)\n.*"
    ARGS plugins find hdr 4)
zevcam_tool_case(plugins_find_extra_argument EXIT 2
    STDERR [[zevcam plugins find: The following argument was not expected: 5\n.*]]
    ARGS plugins find Hdr 4 5)
zevcam_tool_case(plugins_find_nothing_loaded EXIT 1 STDOUT [[Hdr: provider for id 4 \(0x4\) not found\n]]
    STDERR [[E/Zevcam/Algo_Plugin: \[findProvider\] not found algorithm at Hdr 4\n]]
    ARGS plugins find Hdr 4)
# Ids are unsigned 64-bit: decimal or 0x hex, nothing else.
set(bad_ids overflow 18446744073709551616  hex_overflow 0x10000000000000000  negative -1
            plus +16  leading_blank " 16"  trailing_blank "16 "  exponent 1e3  bare_prefix 0x
            hex_sign 0x-1  binary 0b10  empty "")
list(LENGTH bad_ids count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET bad_ids ${i} name)
    list(GET bad_ids ${j} bad_id)
    string(REGEX REPLACE "([][+.*?()^$|])" "\\\\\\1" bad_id_pattern "${bad_id}")
    zevcam_tool_case(plugins_find_refuses_${name} EXIT 2
        STDERR "zevcam plugins find: ID: '${bad_id_pattern}' is no unsigned 64-bit number \\(decimal, or 0x and hex\\)\n.*"
        ARGS plugins find Hdr "${bad_id}")
endforeach()

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    # The plug-in registers id 0x10; a request matches when it shares a bit.
    foreach(row "16;16;0x10" "0x10;16;0x10" "0X10;16;0x10" "016;16;0x10"
                "18446744073709551615;18446744073709551615;0xffffffffffffffff"
                "0xFFFFFFFFFFFFFFFF;18446744073709551615;0xffffffffffffffff"
                "0x00000000000000000010;16;0x10")
        list(GET row 0 given)
        list(GET row 1 decimal)
        list(GET row 2 hex)
        string(MAKE_C_IDENTIFIER "id_${given}" name)
        zevcam_tool_case(plugins_find_${name} EXIT 0
            STDOUT "Hdr: provider for id ${decimal} \\(${hex}\\) found\n"
            ARGS plugins find Hdr ${given} --load ${hdr_plugin})
    endforeach()
    zevcam_tool_case(plugins_find_high_bit EXIT 1
        STDOUT [[Hdr: provider for id 9223372036854775808 \(0x8000000000000000\) not found\n]]
        STDERR [[E/Zevcam/Algo_Plugin: \[findProvider\] not found algorithm at Hdr 9223372036854775808\n]]
        ARGS plugins find Hdr 9223372036854775808 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_hex_not_found EXIT 1
        STDOUT [[Hdr: provider for id 64 \(0x40\) not found\n]] STDERR [[E/.*]]
        ARGS plugins find Hdr 0x40 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_json EXIT 0
        STDOUT [[{\n  "family": "Hdr",\n  "id": "0x10",\n  "found": true\n}\n]]
        ARGS plugins find Hdr 0x10 --load ${hdr_plugin} --json)
    # Quiet by default: the framework's INFO and DEBUG lines only with -v, and the debug switch
    # (set with --prop, before or after the command) turns its DEBUG lines off.
    zevcam_tool_case(plugins_find_verbose EXIT 0 STDOUT [[.* found\n]]
        STDERR [[D/Zevcam/Algo_Plugin: \[getInstance\] Hdr: uniqueKey:0\n.*I/Zevcam/Algo_Plugin: .*D/Zevcam/Algo_Plugin: \[findProvider\] Hdr, id: 16, .*]]
        ARGS -v plugins find Hdr 16 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_debug_switch_off EXIT 0 STDOUT [[.* found\n]]
        STDERR [[(I/[^\n]*\n)+]]
        ARGS plugins find Hdr 16 --load ${hdr_plugin} -v
             --prop vendor.debug.camera.zev.plugin.debug.level=0)
endif()
