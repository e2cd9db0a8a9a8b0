# logo import: a designer's PNG as a key-coded picture, written in the kind OUT names.

zevcam_tool_case(logo_import_yuv EXIT 0 CREATES badge.yuv
    ARGS logo import ${examples}/badge.png badge.yuv)
zevcam_tool_case(logo_import_pgm EXIT 0 CREATES badge.PGM
    ARGS logo import ${examples}/badge.png badge.PGM)
zevcam_tool_case(logo_import_png EXIT 0 CREATES badge.png
    ARGS logo import ${examples}/badge.png badge.png)
zevcam_tool_case(logo_import_unknown_kind EXIT 2
    ARGS logo import ${examples}/badge.png badge.jpg)
# No pixel reaches the threshold: the picture would stamp nothing.
zevcam_tool_case(logo_import_invisible EXIT 1 CREATES badge.yuv
    ARGS logo import --threshold 256 ${examples}/badge.png badge.yuv)
zevcam_tool_case(logo_import_empty_png EXIT 3 SETUP --sparse empty.png 0
    ARGS logo import empty.png out.yuv)
