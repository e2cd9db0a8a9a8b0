zevcam_tool_case(levels EXIT 0 STDOUT "1,2,3,4,7\n" ARGS levels 1..4,7)
zevcam_tool_case(levels_down EXIT 0 STDOUT "3,2,1,0,-1\n" ARGS levels 3..-1)
zevcam_tool_case(levels_empty EXIT 0 STDOUT "\n" ARGS levels "")
# The library's WARN lines are shown by default, hidden by -q.
zevcam_tool_case(levels_warning EXIT 0 STDOUT "1\n"
    STDERR [[W/zevcam: \[parseLevelArray\] invalid level item at x, skip it\n]] ARGS levels x,1)
zevcam_tool_case(levels_warning_quiet EXIT 0 STDOUT "1\n" ARGS -q levels x,1)
zevcam_tool_case(levels_extra_argument EXIT 2
    STDERR [[zevcam levels: The following argument was not expected: 3..4\n.*]]
    ARGS levels 1..2 3..4)
zevcam_tool_case(levels_json EXIT 0
    STDOUT [[{\n  "list": "1..3",\n  "levels": \[\n    1,\n    2,\n    3\n  \]\n}\n]]
    ARGS levels 1..3 --json)
