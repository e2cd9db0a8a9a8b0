zevcam_tool_case(etm EXIT 0 STDOUT "values: 1 2 2 2\nrepeats: 1 3\nmarked: 1\n" ARGS etm 1,@2*3)
# Floats print as the shortest text that reads back, not rounded to six digits.
zevcam_tool_case(etm_precision EXIT 0 STDOUT "values: 0.1 1.0000001\nrepeats: 1 1\nmarked: -1\n"
    ARGS etm 0.1,1.0000001)
zevcam_tool_case(etm_empty EXIT 0 STDOUT "values:\nrepeats:\nmarked: -1\n" ARGS etm "")
zevcam_tool_case(etm_extra_argument EXIT 2
    STDERR [[zevcam etm: The following argument was not expected: 2\n.*]] ARGS etm 1 2)
zevcam_tool_case(etm_json EXIT 0
    STDOUT [[{\n  "list": "0.1,@2\*2",\n  "values": \[\n    0.1,\n    2.0,\n    2.0\n  \],\n  "repeats": \[\n    1,\n    2\n  \],\n  "marked": 1\n}\n]]
    ARGS etm 0.1,@2*2 --json)
