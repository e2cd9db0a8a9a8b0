# What every command shares: help, version, usage errors, global options, standard output's
# errors. What each row prints is in tool/<row>.stdout and tool/<row>.stderr.

zevcam_tool_case(help EXIT 0 ARGS --help)
# Every command and group answers --help with its usage, the global options and the exit codes.
foreach(command "stamp" "logo" "logo write" "tuning" "tuning get" "tuning levels" "tuning etm"
                "tuning decimal" "plugins" "plugins list" "plugins find" "plugins check")
    string(REPLACE " " "_" name "${command}")
    string(REPLACE " " ";" words "${command}")
    zevcam_tool_case(help_${name} EXIT 0 ARGS ${words} --help)
endforeach()
# The tuning list commands' former top-level spellings are still taken (and listed nowhere).
zevcam_tool_case(former_levels EXIT 0 ARGS levels 1..4,7)
zevcam_tool_case(former_etm EXIT 0 ARGS etm 1,@2*3)
zevcam_tool_case(former_decimal EXIT 1 ARGS decimal 1.2.3)
zevcam_tool_case(version EXIT 0 PLACEHOLDERS version ${PROJECT_VERSION} ARGS --version)

zevcam_tool_case(no_command EXIT 2)
zevcam_tool_case(unknown_command EXIT 2 ARGS frobnicate)
zevcam_tool_case(group_without_command EXIT 2 ARGS logo)
zevcam_tool_case(old_command_form EXIT 2 ARGS logo out.pgm)
zevcam_tool_case(usage_error_quiet EXIT 2 ARGS -q tuning levels)

# Global options go before or after the command.
zevcam_tool_case(global_option_after_command EXIT 0 ARGS tuning levels 1..3 -q)
zevcam_tool_case(verbose_and_quiet_exclude EXIT 2 ARGS -v tuning levels 1..3 -q)
zevcam_tool_case(prop_without_value EXIT 2 ARGS tuning levels 1..3 --prop x)
zevcam_tool_case(prop_value_too_long EXIT 2
    ARGS --prop x=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
         tuning levels 1)

# A result that cannot be written is a failure, found when standard output is closed.
zevcam_tool_case(stdout_full EXIT 3 SETUP --stdout-to /dev/full ARGS tuning levels 1..3)
zevcam_tool_case(help_to_full_stdout EXIT 3 SETUP --stdout-to /dev/full ARGS --help)
