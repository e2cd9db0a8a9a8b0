# plugins list: the entries of each family that has any, where each came from (library and
# factory), what the matching rule makes of it, and what each loaded library added; a library
# whose registrations went to a copy of the registry of its own is named as such.
zevcam_tool_case(plugins_list_empty EXIT 0 STDOUT [[no family has registry entries\n]]
    ARGS plugins list)
zevcam_tool_case(plugins_list_empty_family EXIT 0 STDOUT [[Sat: 0 entries, 0 never chosen\n]]
    ARGS plugins list --family Sat)
zevcam_tool_case(plugins_list_empty_library EXIT 2 STDERR [[zevcam plugins list: --load: must not be empty\n.*]]
    ARGS plugins list --load "")
zevcam_tool_case(plugins_list_missing_library EXIT 3
    STDERR [[zevcam: cannot load missing.so: \./missing.so: cannot open shared object file: No such file or directory\n]]
    ARGS plugins list --load missing.so)
zevcam_tool_case(plugins_list_missing_folder EXIT 3
    STDERR [[zevcam: cannot read the folder missing: No such file or directory\n]]
    ARGS plugins list --load-dir missing)
zevcam_tool_case(plugins_list_unknown_family EXIT 2
    STDERR [[zevcam plugins list: --family: 'hdr' is not one of Fb, .*]]
    ARGS plugins list --family hdr)
zevcam_tool_case(plugins_list_old_option EXIT 2
    STDERR [[zevcam plugins list: The following argument(s)? (was|were) not expected: .*]]
    ARGS plugins list --find Hdr 1)

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    set(hdr_entry [[  #0  id 0x10  \(anonymous namespace\)::makeProvider\(\) in libzevcam_test_hdr_plugin\.so\n      chosen for every request with a bit of 0x10\n]])
    # A plug-in loaded by the tool registers from its static initialiser into the library's
    # registry.
    zevcam_tool_case(plugins_list_loaded EXIT 0
        STDOUT "[^\n]*/libzevcam_test_hdr_plugin\\.so: 1 entry added \\(Hdr #0\\)\nHdr: 1 entry, 0 never chosen\n${hdr_entry}"
        ARGS plugins list --load ${hdr_plugin})
    # --load is repeatable; loading a library twice registers once.
    zevcam_tool_case(plugins_list_loaded_twice EXIT 0
        STDOUT "[^\n]*\\.so: 1 entry added \\(Hdr #0\\)\n[^\n]*\\.so: registered nothing\nHdr: 1 entry, 0 never chosen\n${hdr_entry}"
        ARGS plugins list --load ${hdr_plugin} --load ${hdr_plugin})
    zevcam_tool_case(plugins_list_json EXIT 0
        STDOUT [[{\n  "families": \[\n    {\n      "family": "Fb",\n      "entries": \[\],\n      "summary": {\n        "entries": 0,\n        "never_chosen": 0\n      }\n    },\n.*    {\n      "family": "Hdr",\n      "entries": \[\n        {\n          "position": 0,\n          "id": "0x10",\n          "library": "[^"]*/libzevcam_test_hdr_plugin\.so",\n          "factory": "\(anonymous namespace\)::makeProvider\(\)",\n          "factory_source": "symtab",\n          "factory_offset": "0x[0-9a-f]+",\n          "status": "reachable",\n          "never_chosen": false,\n          "earlier": null,\n          "covering": \[\],\n          "shared_bits": "0x0",\n          "earlier_bits": "0x0",\n          "explanation": "chosen for every request with a bit of 0x10"\n        }\n      \],\n      "summary": {\n        "entries": 1,\n        "never_chosen": 0\n      }\n    },\n.*  \],\n  "libraries": \[\n    {\n      "path": "[^"]*/libzevcam_test_hdr_plugin\.so",\n      "added": \[\n        {\n          "family": "Hdr",\n          "positions": \[\n            0\n          \]\n        }\n      \],\n      "private_registries": \[\]\n    }\n  \]\n}\n]]
        ARGS plugins list --load ${hdr_plugin} --json)
    zevcam_tool_case(plugins_list_other_family EXIT 0
        STDOUT "[^\n]*\\.so: 1 entry added \\(Hdr #0\\)\nFb: 0 entries, 0 never chosen\n"
        ARGS plugins list --load ${hdr_plugin} --family Fb)
endif()

# Each shadowing case, the way the list explains it.
set(zero_first $<TARGET_FILE:zevcam_shadow_id_zero_first>)
set(overlapping $<TARGET_FILE:zevcam_shadow_overlapping_bits>)
set(duplicate $<TARGET_FILE:zevcam_shadow_duplicate>)
zevcam_tool_case(plugins_list_id_zero_first EXIT 0
    STDOUT [[[^\n]*\.so: 2 entries added \(Hdr #0, #1\)
Hdr: 2 entries, 1 never chosen
  #0  id 0x0  \(anonymous namespace\)::makeCatchAll\(\) in libzevcam_shadow_id_zero_first\.so
      id 0 matches every request: chosen for all of them, and every later entry is hidden
  #1  id 0x40  \(anonymous namespace\)::makeSpecific\(\) in libzevcam_shadow_id_zero_first\.so
      hidden: never chosen, #0 has id 0 and answers every request first
]]
    ARGS plugins list --load ${zero_first})
zevcam_tool_case(plugins_list_overlapping_bits EXIT 0
    STDOUT [[[^\n]*\.so: 3 entries added \(Hdr #0, #1, #2\)
Hdr: 3 entries, 1 never chosen
  #0  id 0x3  \(anonymous namespace\)::makeLow\(\) in libzevcam_shadow_overlapping_bits\.so
      chosen for every request with a bit of 0x3
  #1  id 0x6  \(anonymous namespace\)::makeMiddle\(\) in libzevcam_shadow_overlapping_bits\.so
      partly shadowed: bits 0x2 are also in #0\x3b a request with any bit of 0x3 goes to an earlier entry, so this one is chosen only for requests with a bit of 0x4 and none of 0x3
  #2  id 0x5  \(anonymous namespace\)::makeCovered\(\) in libzevcam_shadow_overlapping_bits\.so
      unreachable: never chosen, every bit of 0x5 is also in #0, #1, which answer first
]]
    ARGS plugins list --load ${overlapping})
zevcam_tool_case(plugins_list_duplicate EXIT 0
    STDOUT [[[^\n]*\.so: 2 entries added \(Hdr #0, #1\)
Hdr: 2 entries, 1 never chosen
  #0  id 0x8  \(anonymous namespace\)::makeTwice\(\) in libzevcam_shadow_duplicate\.so
      chosen for every request with a bit of 0x8
  #1  id 0x8  \(anonymous namespace\)::makeTwice\(\) in libzevcam_shadow_duplicate\.so
      duplicate of #0 \(same factory and id\): never chosen
]]
    ARGS plugins list --load ${duplicate})
# Entries of several libraries are judged together, in load order: an id-0 entry of a later
# library still answers what the earlier ones do not.
zevcam_tool_case(plugins_list_two_libraries EXIT 0
    STDOUT [[[^\n]*duplicate\.so: 2 entries added \(Hdr #0, #1\)
[^\n]*zero_first\.so: 2 entries added \(Hdr #2, #3\)
Hdr: 4 entries, 2 never chosen
.*  #2  id 0x0  [^\n]*makeCatchAll[^\n]*
      id 0 matches every request: chosen for each with none of the bits 0x8 of the earlier ids, and every later entry is hidden
  #3  id 0x40  [^\n]*
      hidden: never chosen, #2 has id 0 and answers every request first
]]
    ARGS plugins list --load ${duplicate} --load ${zero_first})
# --load-dir takes every *.so of the folder in name order, after the --load ones.
zevcam_tool_case(plugins_list_folder EXIT 0
    SETUP --mkdir plugins --copy ${zero_first} plugins/b.so --copy ${duplicate} plugins/a.so
          --text plugins/readme.txt "not a library"
    STDOUT [[plugins/a\.so: 2 entries added \(Hdr #0, #1\)
plugins/b\.so: 2 entries added \(Hdr #2, #3\)
Hdr: 4 entries, 2 never chosen
.*]]
    ARGS plugins list --load-dir plugins)

# A library whose registrations went to a copy of its own adds nothing to the library's
# registry: the list says where they went instead of showing nothing.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    set(native ${zevcam_fixture_root}/${zevcam_fixture_native_arch})
    foreach(row "bsymbolic;exported" "hidden;local" "version_script;local")
        list(GET row 0 fixture)
        list(GET row 1 kind)
        zevcam_tool_case(plugins_list_private_${fixture} EXIT 0
            STDOUT "[^\n]*/lib${fixture}\\.so: 1 entry did not reach libzevcam\\.so: registered into the library's own ${kind} copy of zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry, which libzevcam\\.so never scans \\(zevcam plugins check [^\n]*/lib${fixture}\\.so says why\\)\n  Hdr id 0x4  \\(anonymous namespace\\)::makeProvider\\(\\) in lib${fixture}\\.so\nno family has registry entries\n"
            ARGS plugins list --load ${native}/lib${fixture}.so)
    endforeach()
    zevcam_tool_case(plugins_list_private_json EXIT 0
        STDOUT [[.*  "libraries": \[\n    {\n      "path": "[^"]*/libbsymbolic\.so",\n      "added": \[\],\n      "private_registries": \[\n        {\n          "family": "Hdr",\n          "symbol": "zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry",\n          "exported": true,\n          "entries": \[\n            {\n              "id": "0x4",\n              "library": "[^"]*/libbsymbolic\.so",\n              "factory": "\(anonymous namespace\)::makeProvider\(\)",\n              "factory_source": "symtab",\n              "factory_offset": "0x[0-9a-f]+"\n            }\n          \]\n        }\n      \]\n    }\n  \]\n}\n]]
        ARGS plugins list --load ${native}/libbsymbolic.so --json)
    # A library that registers nothing at all says so.
    zevcam_tool_case(plugins_list_registers_nothing EXIT 0
        STDOUT "[^\n]*/libgetname\\.so: registered nothing\nno family has registry entries\n"
        ARGS plugins list --load ${native}/libgetname.so)
endif()
