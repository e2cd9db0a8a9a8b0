# compare: two inputs sample for sample. What each row prints is in compare/<row>.stdout and
# compare/<row>.stderr.
set(compared ${CMAKE_CURRENT_LIST_DIR}/../data/compare)

# The example frame stamped with the keyed badge against the same frame with the colour badge:
# the planes' PSNR, where the largest difference is, the rectangle around the badge.
zevcam_tool_case(compare_pictures EXIT 1 CREATES diff.png
    ARGS compare ${compared}/keyed.png ${compared}/colour.png
         --diff diff.png)
zevcam_tool_case(compare_pictures_json EXIT 1
    ARGS compare ${compared}/keyed.png ${compared}/colour.png --json)
zevcam_tool_case(compare_psnr_min_passes EXIT 0
    ARGS compare ${compared}/keyed.png ${compared}/colour.png
         --psnr-min 25)
zevcam_tool_case(compare_psnr_min_fails EXIT 1
    ARGS compare ${compared}/keyed.png ${compared}/colour.png
         --psnr-min 60)
zevcam_tool_case(compare_equal EXIT 0
    ARGS compare ${compared}/keyed.png ${compared}/keyed.png)
zevcam_tool_case(compare_sizes_differ EXIT 1
    ARGS compare ${examples}/badge.png ${compared}/keyed.png)
# Two 4 x 2 streams frame by frame: the second frame differs in one luma sample and one V sample.
zevcam_tool_case(compare_streams EXIT 1
    SETUP --text a.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyyFRAME\nPPPPPPPPxxyy"
          --text b.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyyFRAME\nPPPPPPQPxxyz"
    ARGS compare a.y4m b.y4m)
zevcam_tool_case(compare_frame_counts EXIT 1
    SETUP --text a.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyyFRAME\nPPPPPPPPxxyy"
          --text b.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy"
    ARGS compare a.y4m b.y4m)
# A raw frame against the Y4M stream of the same samples.
zevcam_tool_case(compare_raw_and_stream EXIT 0
    SETUP --text a.yuv "PPPPPPPPxxyy"
          --text b.y4m "YUV4MPEG2 W4 H2 F30:1\nFRAME\nPPPPPPPPxxyy"
    ARGS compare a.yuv b.y4m --size 4x2)
zevcam_tool_case(compare_raw_needs_size EXIT 2
    SETUP --text a.yuv "PPPPPPPPxxyy" ARGS compare a.yuv a.yuv)
zevcam_tool_case(compare_diff_not_png EXIT 2
    ARGS compare ${examples}/badge.png ${examples}/badge.png --diff diff.jpg)
zevcam_tool_case(compare_cut_jpeg EXIT 3
    SETUP --copy ${CMAKE_CURRENT_LIST_DIR}/../data/hostile/cut_photo.jpg photo.jpg
    ARGS compare photo.jpg photo.jpg)
zevcam_tool_case(compare_missing EXIT 3 ARGS compare missing.png ${examples}/badge.png)
