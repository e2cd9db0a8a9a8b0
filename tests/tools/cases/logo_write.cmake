zevcam_tool_case(logo_write_pgm EXIT 0 CREATES logo.pgm
    CHECK --same logo.pgm ${reference}/logo_88x320.pgm ARGS logo write logo.pgm)
zevcam_tool_case(logo_write_yuv EXIT 0 CREATES logo.YUV
    CHECK --same logo.YUV ${reference}/logo_88x320.yuv ARGS logo write logo.YUV)
zevcam_tool_case(logo_write_stdout EXIT 0 SETUP --stdout-to logo.out
    CHECK --same logo.out ${reference}/logo_88x320.yuv ARGS logo write -)
zevcam_tool_case(logo_write_unknown_extension EXIT 2
    ARGS logo write logo.bmp)
# Every output in the kind its extension names.
zevcam_tool_case(logo_write_png EXIT 0 CREATES logo.Png ARGS logo write logo.Png)
# Kind names are taken in any case.
zevcam_tool_case(logo_write_out_format_case EXIT 0 CREATES logo.out
    CHECK --same logo.out ${reference}/logo_88x320.pgm ARGS logo write --out-format PGM logo.out)
zevcam_tool_case(logo_write_fails EXIT 3
    SETUP --fsize-limit 1000 ARGS logo write logo.pgm)
zevcam_tool_case(logo_write_extra_argument EXIT 2
    ARGS logo write a.pgm b.pgm)
