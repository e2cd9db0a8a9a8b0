# tuning levels LIST. What each row prints is in tuning_levels/<row>.stdout and .stderr.
zevcam_tool_case(levels EXIT 0 ARGS tuning levels 1..4,7)
zevcam_tool_case(levels_down EXIT 0 ARGS tuning levels 3..-1)
zevcam_tool_case(levels_empty EXIT 0 ARGS tuning levels "")
# The library's WARN lines are shown by default, hidden by -q.
zevcam_tool_case(levels_warning EXIT 0 ARGS tuning levels x,1)
zevcam_tool_case(levels_warning_quiet EXIT 0 ARGS -q tuning levels x,1)
zevcam_tool_case(levels_extra_argument EXIT 2 ARGS tuning levels 1..2 3..4)
zevcam_tool_case(levels_json EXIT 0 ARGS tuning levels 1..3 --json)
