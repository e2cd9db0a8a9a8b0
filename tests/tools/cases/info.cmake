# info: what each input is. What each row prints is in info/<row>.stdout and info/<row>.stderr.

zevcam_tool_case(info_kinds EXIT 0
    SETUP --text clip.y4m "YUV4MPEG2 W4 H2 F25:1 XCOLORRANGE=FULL\nFRAME\nPPPPPPPPxxyyFRAME\nPPPPPPPPxxyy"
          --text plain.y4m "YUV4MPEG2 W4 H2 F30000:1001\nFRAME\nPPPPPPPPxxyy"
          --text frames.yuv "PPPPPPPPxxyyPPPPPPPPxxyy"
    ARGS info ${examples}/badge.png clip.y4m plain.y4m frames.yuv --size 4x2 --format nv12)
zevcam_tool_case(info_json EXIT 0
    SETUP --text clip.y4m "YUV4MPEG2 W4 H2 F25:1\nFRAME\nPPPPPPPPxxyy"
    ARGS info ${examples}/badge.png clip.y4m --json)
# A damaged input is named and the exit status says so; the others are still reported.
zevcam_tool_case(info_damaged EXIT 3
    SETUP --copy ${CMAKE_CURRENT_LIST_DIR}/../data/hostile/cut_photo.jpg photo.jpg
          --text cut.y4m "YUV4MPEG2 W4 H2\nFRAME\nPPPP"
    ARGS info photo.jpg ${examples}/badge.png cut.y4m)
zevcam_tool_case(info_raw_needs_size EXIT 2
    SETUP --text a.yuv "PPPPPPPPxxyy" ARGS info a.yuv)
# A photo taken sideways (a 32 x 16 JPEG with EXIF orientation 6): how it is shown, and at what
# size. Where the tool is built without libexif it takes photos as stored.
if(ZEVCAM_EXIF_INCLUDE_DIR AND ZEVCAM_EXIF_LIBRARY)
    zevcam_tool_case(info_oriented EXIT 0
        SETUP --copy ${CMAKE_CURRENT_LIST_DIR}/../data/info/oriented.jpg photo.jpg
        ARGS info photo.jpg)
    zevcam_tool_case(info_oriented_json EXIT 0
        SETUP --copy ${CMAKE_CURRENT_LIST_DIR}/../data/info/oriented.jpg photo.jpg
        ARGS info photo.jpg --json)
endif()
