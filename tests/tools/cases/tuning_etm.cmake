# tuning etm LIST. What each row prints is in tuning_etm/<row>.stdout and .stderr.
zevcam_tool_case(etm EXIT 0 ARGS tuning etm 1,@2*3)
# Multiples are floats and print as floats (1.0), as the shortest text that reads back, not
# rounded to six digits.
zevcam_tool_case(etm_precision EXIT 0 ARGS tuning etm 0.1,1.0000001)
zevcam_tool_case(etm_empty EXIT 0 ARGS tuning etm "")
zevcam_tool_case(etm_extra_argument EXIT 2 ARGS tuning etm 1 2)
zevcam_tool_case(etm_json EXIT 0 ARGS tuning etm 0.1,@2*2 --json)
