# stamp writes exactly what addWatermark makes of the frame (reference_outputs.cpp calls it).

zevcam_tool_case(stamp_grey EXIT 0
    CREATES out.yuv CHECK --same out.yuv ${reference}/grey_1920x1080_i420.yuv
    ARGS stamp --size 1920x1080 out.yuv)
zevcam_tool_case(stamp_input_nv12 EXIT 0
    CREATES out.yuv CHECK --same out.yuv ${reference}/pattern_640x480_nv12.yuv
    ARGS stamp --size 640x480 --format nv12 --in ${reference}/pattern_640x480.yuv out.yuv)
# The extension is matched in any case.
zevcam_tool_case(stamp_pgm_upper_case EXIT 0
    CREATES out.PGM CHECK --same out.PGM ${reference}/pattern_640x480_nv21.pgm
    ARGS stamp --size 640x480 --format nv21 --in ${reference}/pattern_640x480.yuv out.PGM)
zevcam_tool_case(stamp_out_format EXIT 0
    CREATES out.raw CHECK --same out.raw ${reference}/pattern_64x64_i420.pgm
    ARGS stamp --size 64x64 --in ${reference}/pattern_64x64.yuv --out-format pgm out.raw)
# Kind and range names are taken in any case, "jpg" as well as "jpeg".
zevcam_tool_case(stamp_out_format_case EXIT 0
    CREATES out.raw CHECK --same out.raw ${reference}/pattern_64x64_i420.pgm
    ARGS stamp --size 64x64 --in ${reference}/pattern_64x64.yuv --out-format PGM out.raw)
zevcam_tool_case(stamp_out_format_jpg EXIT 0
    CREATES out.raw ARGS stamp --size 64x64 --range FULL --out-format Jpg out.raw --json)
zevcam_tool_case(stamp_matrix_case EXIT 0
    CREATES out.yuv ARGS stamp --size 64x64 --matrix BT709 out.yuv --json)
zevcam_tool_case(stamp_out_format_unknown EXIT 2
    ARGS stamp --size 64x64 --out-format bmp out.raw)
zevcam_tool_case(stamp_json EXIT 0
    CREATES out.yuv ARGS stamp --size 64x64 out.yuv --json)
# "-" is standard output: the frame there, the result line on standard error, no file "-".
zevcam_tool_case(stamp_to_stdout EXIT 0
    SETUP --stdout-to frame.out CHECK --same frame.out ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 -)
zevcam_tool_case(stamp_from_stdin EXIT 0
    SETUP --stdin ${reference}/pattern_64x64.yuv
    CREATES out.yuv CHECK --same out.yuv ${reference}/pattern_64x64_nv21.yuv
    ARGS stamp --size 64x64 --format nv21 --in - out.yuv)
zevcam_tool_case(stamp_json_to_stdout EXIT 2
    ARGS stamp --size 64x64 - --json)

# Refused before anything is read or written.
zevcam_tool_case(stamp_size_zero EXIT 2
    ARGS stamp --size 0x0 out.yuv)
zevcam_tool_case(stamp_size_odd EXIT 2
    ARGS stamp --size 7x5 out.yuv)
zevcam_tool_case(stamp_size_signed EXIT 2
    ARGS stamp --size +64x64 out.yuv)
zevcam_tool_case(stamp_no_size EXIT 2
    ARGS stamp out.yuv)
# Layout names are taken in any case, as extensions are, and reported as the table spells them.
zevcam_tool_case(stamp_format_case EXIT 0 CREATES out.yuv
    CHECK --same out.yuv ${reference}/grey_64x64_nv12.yuv
    ARGS stamp --size 64x64 --format NV12 out.yuv)
zevcam_tool_case(stamp_format_unknown EXIT 2 ARGS stamp --size 64x64 --format yv12 out.yuv)
zevcam_tool_case(stamp_unknown_extension EXIT 2
    ARGS stamp --size 64x64 out.bmp)
zevcam_tool_case(stamp_no_extension EXIT 2
    ARGS stamp --size 64x64 out)
zevcam_tool_case(stamp_device_needs_out_format EXIT 2
    ARGS stamp --size 64x64 /dev/null)
zevcam_tool_case(stamp_empty_output EXIT 2
    ARGS stamp --size 64x64 "")
zevcam_tool_case(stamp_empty_input EXIT 2
    ARGS stamp --size 64x64 --in "" out.yuv)
zevcam_tool_case(stamp_extra_argument EXIT 2
    ARGS stamp --size 64x64 a.yuv b.yuv)

# Inputs that cannot be a frame: refused without an abort, and without reading them whole.
zevcam_tool_case(stamp_input_directory EXIT 3
    SETUP --mkdir sub ARGS stamp --size 2x2 --in sub out.yuv)
zevcam_tool_case(stamp_input_missing EXIT 3
    ARGS stamp --size 2x2 --in missing.yuv out.yuv)
# A 1 GiB file is refused by its size; nothing of it is read.
zevcam_tool_case(stamp_input_huge EXIT 3
    SETUP --sparse huge.yuv 1073741824 ARGS stamp --size 2x2 --in huge.yuv out.yuv)
zevcam_tool_case(stamp_input_endless EXIT 3
    ARGS stamp --size 2x2 --in /dev/zero out.yuv)
zevcam_tool_case(stamp_input_short EXIT 3
    SETUP --text short.yuv abc ARGS stamp --size 2x2 --in short.yuv out.yuv)

# Outputs: written whole or not at all.
# A write that fails half way (here: a file-size limit) leaves neither the output nor a
# temporary file.
zevcam_tool_case(stamp_write_fails EXIT 3
    SETUP --fsize-limit 100000 ARGS stamp --size 1920x1080 out.yuv)
# When the output is the input, a failed write leaves the input as it was...
zevcam_tool_case(stamp_in_place_write_fails EXIT 3
    SETUP --copy ${reference}/pattern_640x480.yuv frame.yuv --fsize-limit 100000
    CHECK --same frame.yuv ${reference}/pattern_640x480.yuv
    ARGS stamp --size 640x480 --in frame.yuv frame.yuv)
# ...and a successful one replaces it with the stamped frame, keeping its permission bits.
zevcam_tool_case(stamp_in_place EXIT 0
    SETUP --copy ${reference}/pattern_640x480.yuv frame.yuv --chmod frame.yuv 640
    CHECK --same frame.yuv ${reference}/pattern_640x480_nv12.yuv --mode frame.yuv 640
    ARGS stamp --size 640x480 --format nv12 --in frame.yuv frame.yuv)
# A symbolic link is followed, and stays a link; a dangling one gets its target created.
zevcam_tool_case(stamp_through_link EXIT 0
    SETUP --mkdir real --copy ${reference}/pattern_64x64.yuv real/frame.yuv
          --symlink real/frame.yuv link.yuv
    CHECK --kind link.yuv link --same real/frame.yuv ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 link.yuv)
zevcam_tool_case(stamp_through_dangling_link EXIT 0
    SETUP --symlink new.yuv link.yuv
    CREATES new.yuv CHECK --kind link.yuv link --same new.yuv ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 link.yuv)
zevcam_tool_case(stamp_link_loop EXIT 3
    SETUP --symlink b.yuv a.yuv --symlink a.yuv b.yuv ARGS stamp --size 64x64 a.yuv)
# Other files are written in place: a named pipe, a device.
zevcam_tool_case(stamp_to_fifo EXIT 0
    SETUP --fifo out.yuv CHECK --kind out.yuv fifo --same out.yuv.read ${reference}/grey_64x64_i420.yuv
    ARGS stamp --size 64x64 out.yuv)
zevcam_tool_case(stamp_to_dev_null EXIT 0
    ARGS stamp --size 64x64 --out-format yuv /dev/null)
zevcam_tool_case(stamp_to_full_device EXIT 3
    ARGS stamp --size 64x64 --out-format yuv /dev/full)
zevcam_tool_case(stamp_output_directory EXIT 3
    SETUP --mkdir sub.yuv ARGS stamp --size 64x64 sub.yuv)
zevcam_tool_case(stamp_output_folder_missing EXIT 3
    ARGS stamp --size 64x64 nowhere/out.yuv)

# Streams through pipes: standard input is a Y4M stream when it starts with a Y4M header.
zevcam_tool_case(stamp_y4m_from_stdin EXIT 0
    SETUP --text in.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy" --stdin in.y4m
    CREATES out.y4m ARGS stamp --in - out.y4m)
zevcam_tool_case(stamp_y4m_from_stdin_sized EXIT 2
    SETUP --text in.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy" --stdin in.y4m
    ARGS stamp --size 4x2 --in - out.y4m)
zevcam_tool_case(stamp_in_format_y4m EXIT 0
    SETUP --text in.raw "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy"
    CREATES out.yuv ARGS stamp --in in.raw --in-format y4m out.yuv)
zevcam_tool_case(stamp_in_format_case EXIT 0
    SETUP --text in.raw "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy"
    CREATES out.yuv ARGS stamp --in in.raw --in-format Y4M out.yuv)
# An odd I420 stride is refused before anything is read (missing.yuv does not exist).
zevcam_tool_case(stamp_odd_i420_stride EXIT 2
    ARGS stamp --size 64x64 --stride 65 --in missing.yuv out.yuv)
zevcam_tool_case(stamp_quality_not_jpeg EXIT 2 ARGS stamp --size 64x64 --quality 50 out.yuv)
zevcam_tool_case(stamp_jpeg_quality EXIT 0 CREATES out.jpg
    ARGS stamp --size 64x64 --quality 50 out.jpg)

# Hostile marks files: refused with the JSON path, exit 3, nothing written.
zevcam_tool_case(stamp_marks_fifo EXIT 3 SETUP --fifo marks.json
    ARGS stamp --size 64x64 --marks marks.json out.yuv)
zevcam_tool_case(stamp_marks_deep EXIT 3
    SETUP --text marks.json [=[{"marks": [{"picture": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}]=]
    ARGS stamp --size 64x64 --marks marks.json out.yuv)
zevcam_tool_case(stamp_marks_duplicate_key EXIT 3
    SETUP --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "2x2", "label": "a", "label": "b"}]}]]
    ARGS stamp --size 64x64 --marks marks.json out.yuv)
zevcam_tool_case(stamp_marks_factor_beyond_double EXIT 3
    SETUP --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "2x2", "sizeSideFactor": 1e400}]}]]
    ARGS stamp --size 64x64 --marks marks.json out.yuv)
zevcam_tool_case(stamp_marks_all_faults EXIT 3
    SETUP --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "3x2", "pivotx": 1, "sizeSide": "big"}]}]]
    ARGS stamp --size 64x64 --marks marks.json out.yuv)
# A mark whose picture has no opaque sample is stamped with a warning.
zevcam_tool_case(stamp_marks_invisible EXIT 0
    SETUP --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "64x64"}]}]]
          --sparse a.yuv 6144
    CREATES out.yuv ARGS stamp --size 64x64 --marks marks.json out.yuv)

# Messages in the user's words.
zevcam_tool_case(stamp_unknown_option EXIT 2 ARGS stamp --bogus x.png)
zevcam_tool_case(stamp_in_folder EXIT 3 SETUP --mkdir photos ARGS stamp --in photos out.png)
zevcam_tool_case(stamp_help_word EXIT 0 ARGS help stamp)

# Colour marks: the example badge blended in its own colours with its alpha, in the frame's
# matrix and range; luma and chroma counted.
zevcam_tool_case(stamp_colour_marks EXIT 0 CREATES out.png
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "label": "badge", "colour": true, "sizeSideFactor": 2, "anchorPivotX": 40, "anchorPivotY": 30}]}]]
    ARGS stamp --size 640x360 --test-frame --marks marks.json out.png)
zevcam_tool_case(stamp_colour_json EXIT 0 CREATES out.yuv
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "label": "badge", "colour": true, "sizeSideFactor": 2, "anchorPivotX": 40, "anchorPivotY": 30}]}]]
    ARGS stamp --size 640x360 --test-frame --matrix bt709 --range full --format nv12
         --marks marks.json out.yuv --json)
# Both kinds in one batch: the keyed badge, then the colour one anchored to its left.
zevcam_tool_case(stamp_colour_mixed EXIT 0 CREATES out.yuv
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "label": "keyed", "anchorPivotX": 400, "anchorPivotY": 200}, {"picture": "badge.png", "label": "colour", "colour": true, "sizeAnchor": 1, "pivotAnchor": 1, "pivotX": "width", "anchorPivotX": 0}]}]]
    ARGS stamp --size 640x360 --marks marks.json out.yuv)
zevcam_tool_case(stamp_matrix_unknown EXIT 2
    ARGS stamp --size 64x64 --matrix bt2020 out.yuv)
zevcam_tool_case(stamp_marks_colour_faults EXIT 3
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "2x2", "colour": true}, {"picture": "badge.png", "colour": "yes"}, {"picture": "badge.png", "color": true}, {"picture": "badge.png", "colour": true, "threshold": 200}]}]]
    ARGS stamp --size 64x64 --marks marks.json out.yuv)

# Hostile pictures are refused whole, with no output file, and before their claims are believed:
# a JPEG cut short (a decoder would make up its missing rows), a JPEG whose header declares far
# more pixels than its bytes can hold, a Y4M frame header of a 16384 x 16384 stream with nothing
# after it. Each within 64 MB of address space, as `ulimit -v 65536` allows (not where a
# sanitizer or an emulator reserves address space of its own).
set(hostile ${CMAKE_CURRENT_LIST_DIR}/../data/hostile)
set(memory_limit)
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(memory_limit --memory-limit 67108864)
endif()
zevcam_tool_case(stamp_hostile_cut_jpeg EXIT 3
    SETUP --copy ${hostile}/cut_photo.jpg photo.jpg ${memory_limit}
    ARGS stamp --in photo.jpg out.png)
zevcam_tool_case(stamp_hostile_jpeg_header EXIT 3
    SETUP --copy ${hostile}/huge_header.jpg huge.jpg ${memory_limit}
    ARGS stamp --in huge.jpg out.png)
zevcam_tool_case(stamp_hostile_y4m_frame EXIT 3
    SETUP --copy ${hostile}/huge_frame.y4m huge.y4m ${memory_limit}
    ARGS stamp --in huge.y4m out.y4m)

# A colour picture at its size rounded up to even is stamped pixel for pixel: a 3 x 3 checkerboard
# of opaque black and white, described as 4 x 4 with a transparent column and row, lands as
# exactly black and white luma (16 and 235) on the grey frame, the padding leaving it grey
# (stamp/board_12x8.pgm, written by hand). Stretched to 4 x 4 it would be blends of grey.
zevcam_tool_case(stamp_colour_pixel_for_pixel EXIT 0 CREATES out.pgm
    SETUP --copy ${CMAKE_CURRENT_LIST_DIR}/../data/stamp/board.png board.png
          --text marks.json [[{"marks": [{"picture": "board.png", "colour": true, "anchorPivotX": 4, "anchorPivotY": 2}]}]]
    CHECK --same out.pgm ${CMAKE_CURRENT_LIST_DIR}/../data/stamp/board_12x8.pgm
    ARGS stamp --size 12x8 --marks marks.json out.pgm)
