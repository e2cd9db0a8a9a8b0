zevcam_tool_case(plugins_list_empty EXIT 0
    STDOUT [[Fb        0 provider\(s\)\nPortrait  0 provider\(s\)\n.*Sat       0 provider\(s\)\n]]
    ARGS plugins list)
zevcam_tool_case(plugins_list_empty_library EXIT 2 STDERR [[zevcam plugins list: --load: must not be empty\n.*]]
    ARGS plugins list --load "")
zevcam_tool_case(plugins_list_missing_library EXIT 3
    STDERR [[zevcam: cannot load missing.so: \./missing.so: cannot open shared object file: No such file or directory\n]]
    ARGS plugins list --load missing.so)
zevcam_tool_case(plugins_list_old_option EXIT 2
    STDERR [[zevcam plugins list: The following argument(s)? (was|were) not expected: .*]]
    ARGS plugins list --find Hdr 1)

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    # A plug-in loaded by the tool registers from its static initialiser into the library's
    # registry.
    zevcam_tool_case(plugins_list_loaded EXIT 0
        STDOUT [[Fb        0 provider\(s\)\n.*Hdr       1 provider\(s\) ids 0x10\n.*]]
        ARGS plugins list --load ${hdr_plugin})
    # --load is repeatable; loading a library twice registers once.
    zevcam_tool_case(plugins_list_loaded_twice EXIT 0 STDOUT [[.*Hdr       1 provider\(s\) ids 0x10\n.*]]
        ARGS plugins list --load ${hdr_plugin} --load ${hdr_plugin})
    zevcam_tool_case(plugins_list_json EXIT 0
        STDOUT [[{\n  "families": \[\n    {\n      "family": "Fb",\n      "entries": \[\]\n    },\n.*    {\n      "family": "Hdr",\n      "entries": \[\n        {\n          "position": 0,\n          "id": "0x10"\n        }\n      \]\n    },\n.*]]
        ARGS plugins list --load ${hdr_plugin} --json)
endif()
