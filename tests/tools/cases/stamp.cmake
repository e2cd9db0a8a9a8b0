# stamp writes exactly what addWatermark makes of the frame (reference_outputs.cpp calls it).

zevcam_tool_case(stamp_grey EXIT 0 STDOUT [[1920x1080 i420: [1-9][0-9]* luma samples changed\nmark 0 varlo: 106x384 at 108,108\n]]
    CREATES out.yuv CHECK --same out.yuv ${reference}/grey_1920x1080_i420.yuv
    ARGS stamp --size 1920x1080 out.yuv)
zevcam_tool_case(stamp_input_nv12 EXIT 0 STDOUT [[640x480 nv12: [1-9][0-9]* luma samples changed\nmark 0 varlo: 36x128 at 48,48\n]]
    CREATES out.yuv CHECK --same out.yuv ${reference}/pattern_640x480_nv12.yuv
    ARGS stamp --size 640x480 --format nv12 --in ${reference}/pattern_640x480.yuv out.yuv)
# The extension is matched in any case.
zevcam_tool_case(stamp_pgm_upper_case EXIT 0 STDOUT [[640x480 nv21: [1-9][0-9]* luma samples changed\nmark 0 varlo: 36x128 at 48,48\n]]
    CREATES out.PGM CHECK --same out.PGM ${reference}/pattern_640x480_nv21.pgm
    ARGS stamp --size 640x480 --format nv21 --in ${reference}/pattern_640x480.yuv out.PGM)
zevcam_tool_case(stamp_out_format EXIT 0 STDOUT [[64x64 i420: .*]]
    CREATES out.raw CHECK --same out.raw ${reference}/pattern_64x64_i420.pgm
    ARGS stamp --size 64x64 --in ${reference}/pattern_64x64.yuv --out-format pgm out.raw)
zevcam_tool_case(stamp_json EXIT 0
    STDOUT [[{\n  "width": 64,\n  "height": 64,\n  "format": "i420",\n  "range": "limited",\n  "output": "out.yuv",\n  "written": "yuv",\n  "frames": 1,\n  "changed_luma_samples": [1-9][0-9]*,\n  "marks": \[\n    {\n      "index": 0,\n      "label": "varlo",\n      "x": 6,\n      "y": 6,\n      "width": 4,\n      "height": 12,\n      "flags": \[\]\n    }\n  \]\n}\n]]
    CREATES out.yuv ARGS stamp --size 64x64 out.yuv --json)
# "-" is standard output: the frame there, the result line on standard error, no file "-".
zevcam_tool_case(stamp_to_stdout EXIT 0 STDERR [[64x64 i420: [1-9][0-9]* luma samples changed\nmark 0 varlo: 4x12 at 6,6\n]]
    SETUP --stdout-to frame.out CHECK --same frame.out ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 -)
zevcam_tool_case(stamp_from_stdin EXIT 0 STDOUT [[64x64 nv21: .*]]
    SETUP --stdin ${reference}/pattern_64x64.yuv
    CREATES out.yuv CHECK --same out.yuv ${reference}/pattern_64x64_nv21.yuv
    ARGS stamp --size 64x64 --format nv21 --in - out.yuv)
zevcam_tool_case(stamp_json_to_stdout EXIT 2
    STDERR [[zevcam stamp: --json: standard output carries the frame: name a file\n.*]]
    ARGS stamp --size 64x64 - --json)

# Refused before anything is read or written.
zevcam_tool_case(stamp_size_zero EXIT 2
    STDERR [[zevcam stamp: --size: '0x0' is no WxH with even sides from 2 to 16384\n.*]]
    ARGS stamp --size 0x0 out.yuv)
zevcam_tool_case(stamp_size_odd EXIT 2 STDERR [[zevcam stamp: --size: '7x5' is no .*]]
    ARGS stamp --size 7x5 out.yuv)
zevcam_tool_case(stamp_size_signed EXIT 2 STDERR [[zevcam stamp: --size: '\+64x64' is no .*]]
    ARGS stamp --size +64x64 out.yuv)
zevcam_tool_case(stamp_no_size EXIT 2 STDERR [[zevcam stamp: --size: is required without --in\n.*]]
    ARGS stamp out.yuv)
zevcam_tool_case(stamp_format_case EXIT 2
    STDERR [[zevcam stamp: --format: 'NV12' is not one of i420, nv12, nv21 \(case-sensitive\)\n.*]]
    ARGS stamp --size 64x64 --format NV12 out.yuv)
zevcam_tool_case(stamp_unknown_extension EXIT 2
    STDERR [[zevcam stamp: OUT: cannot tell what to write to out.bmp: name it .png, .jpg, .jpeg, .yuv, .y4m, .pgm \(any case\), or give --out-format\n.*]]
    ARGS stamp --size 64x64 out.bmp)
zevcam_tool_case(stamp_no_extension EXIT 2 STDERR [[zevcam stamp: OUT: cannot tell what to write to out: .*]]
    ARGS stamp --size 64x64 out)
zevcam_tool_case(stamp_device_needs_out_format EXIT 2
    STDERR [[zevcam stamp: OUT: cannot tell what to write to /dev/null: .*]]
    ARGS stamp --size 64x64 /dev/null)
zevcam_tool_case(stamp_empty_output EXIT 2 STDERR [[zevcam stamp: OUT: must not be empty\n.*]]
    ARGS stamp --size 64x64 "")
zevcam_tool_case(stamp_empty_input EXIT 2 STDERR [[zevcam stamp: --in: must not be empty\n.*]]
    ARGS stamp --size 64x64 --in "" out.yuv)
zevcam_tool_case(stamp_extra_argument EXIT 2
    STDERR [[zevcam stamp: The following argument was not expected: b.yuv\n.*]]
    ARGS stamp --size 64x64 a.yuv b.yuv)

# Inputs that cannot be a frame: refused without an abort, and without reading them whole.
zevcam_tool_case(stamp_input_directory EXIT 3 STDERR [[zevcam: cannot read sub: Is a directory\n]]
    SETUP --mkdir sub ARGS stamp --size 2x2 --in sub out.yuv)
zevcam_tool_case(stamp_input_missing EXIT 3
    STDERR [[zevcam: cannot read missing.yuv: No such file or directory\n]]
    ARGS stamp --size 2x2 --in missing.yuv out.yuv)
# A 1 GiB file is refused by its size; nothing of it is read.
zevcam_tool_case(stamp_input_huge EXIT 3
    STDERR [[zevcam: huge.yuv holds 1073741824 bytes, a packed 2x2 i420 frame has 6\n]]
    SETUP --sparse huge.yuv 1073741824 ARGS stamp --size 2x2 --in huge.yuv out.yuv)
zevcam_tool_case(stamp_input_endless EXIT 3
    STDERR [[zevcam: /dev/zero holds more than 6 bytes, a packed 2x2 i420 frame has 6\n]]
    ARGS stamp --size 2x2 --in /dev/zero out.yuv)
zevcam_tool_case(stamp_input_short EXIT 3
    STDERR [[zevcam: short.yuv holds 3 bytes, a packed 2x2 i420 frame has 6\n]]
    SETUP --text short.yuv abc ARGS stamp --size 2x2 --in short.yuv out.yuv)

# Outputs: written whole or not at all.
# A write that fails half way (here: a file-size limit) leaves neither the output nor a
# temporary file.
zevcam_tool_case(stamp_write_fails EXIT 3
    STDERR [[zevcam: cannot write out.yuv: File too large\n]]
    SETUP --fsize-limit 100000 ARGS stamp --size 1920x1080 out.yuv)
# When the output is the input, a failed write leaves the input as it was...
zevcam_tool_case(stamp_in_place_write_fails EXIT 3
    STDERR [[zevcam: cannot write frame.yuv: File too large\n]]
    SETUP --copy ${reference}/pattern_640x480.yuv frame.yuv --fsize-limit 100000
    CHECK --same frame.yuv ${reference}/pattern_640x480.yuv
    ARGS stamp --size 640x480 --in frame.yuv frame.yuv)
# ...and a successful one replaces it with the stamped frame, keeping its permission bits.
zevcam_tool_case(stamp_in_place EXIT 0 STDOUT [[640x480 nv12: .*]]
    SETUP --copy ${reference}/pattern_640x480.yuv frame.yuv --chmod frame.yuv 640
    CHECK --same frame.yuv ${reference}/pattern_640x480_nv12.yuv --mode frame.yuv 640
    ARGS stamp --size 640x480 --format nv12 --in frame.yuv frame.yuv)
# A symbolic link is followed, and stays a link; a dangling one gets its target created.
zevcam_tool_case(stamp_through_link EXIT 0 STDOUT [[64x64 i420: .*]]
    SETUP --mkdir real --copy ${reference}/pattern_64x64.yuv real/frame.yuv
          --symlink real/frame.yuv link.yuv
    CHECK --kind link.yuv link --same real/frame.yuv ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 link.yuv)
zevcam_tool_case(stamp_through_dangling_link EXIT 0 STDOUT [[64x64 i420: .*]]
    SETUP --symlink new.yuv link.yuv
    CREATES new.yuv CHECK --kind link.yuv link --same new.yuv ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 link.yuv)
zevcam_tool_case(stamp_link_loop EXIT 3
    STDERR [[zevcam: cannot write a.yuv: Too many levels of symbolic links\n]]
    SETUP --symlink b.yuv a.yuv --symlink a.yuv b.yuv ARGS stamp --size 64x64 a.yuv)
# Other files are written in place: a named pipe, a device.
zevcam_tool_case(stamp_to_fifo EXIT 0 STDOUT [[64x64 i420: .*]]
    SETUP --fifo out.yuv CHECK --kind out.yuv fifo --same out.yuv.read ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 out.yuv)
zevcam_tool_case(stamp_to_dev_null EXIT 0 STDOUT [[64x64 i420: .*]]
    ARGS stamp --size 64x64 --out-format yuv /dev/null)
zevcam_tool_case(stamp_to_full_device EXIT 3
    STDERR [[zevcam: cannot write /dev/full: No space left on device\n]]
    ARGS stamp --size 64x64 --out-format yuv /dev/full)
zevcam_tool_case(stamp_output_directory EXIT 3 STDERR [[zevcam: cannot write sub.yuv: Is a directory\n]]
    SETUP --mkdir sub.yuv ARGS stamp --size 64x64 sub.yuv)
zevcam_tool_case(stamp_output_folder_missing EXIT 3
    STDERR [[zevcam: cannot write nowhere/out.yuv: No such file or directory\n]]
    ARGS stamp --size 64x64 nowhere/out.yuv)
