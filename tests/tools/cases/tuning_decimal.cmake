# tuning decimal TEXT. What each row prints is in tuning_decimal/<row>.stdout and .stderr.
zevcam_tool_case(decimal_yes EXIT 0 ARGS tuning decimal -3.25)
zevcam_tool_case(decimal_no EXIT 1 ARGS tuning decimal 1.2.3)
# An empty text is decimal (every part is optional), and a valid argument.
zevcam_tool_case(decimal_empty EXIT 0 ARGS tuning decimal "")
zevcam_tool_case(decimal_extra_argument EXIT 2 ARGS tuning decimal 1.5 abc)
zevcam_tool_case(decimal_missing_text EXIT 2 ARGS tuning decimal)
zevcam_tool_case(decimal_json EXIT 1 ARGS tuning decimal 1e3 --json)
# Text that is not UTF-8 still gives valid JSON.
string(ASCII 255 not_utf8)
zevcam_tool_case(decimal_json_not_utf8 EXIT 1 ARGS tuning decimal "a${not_utf8}" --json)
