# plan: where marks land, and which of them show nothing. What each row prints is in
# plan/<row>.stdout and plan/<row>.stderr.

zevcam_tool_case(plan_logo EXIT 1 ARGS plan)
zevcam_tool_case(plan_logo_sizes EXIT 0 ARGS plan --sizes 4000x3000,1920x1080)
# A picture without an opaque sample: flagged empty, exit 1.
zevcam_tool_case(plan_invisible_mark EXIT 1
    SETUP --text marks.json [[{"marks": [{"picture": "a.yuv", "pictureSize": "64x64"}]}]]
          --sparse a.yuv 6144
    ARGS plan --marks marks.json --sizes 640x480)
# A mark the compositor cannot scale (its scaled picture would pass 2 GiB) is flagged, not
# reported as wholly inside.
zevcam_tool_case(plan_mark_not_stamped EXIT 1
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "sizeSideFactor": 2000}]}]]
    ARGS plan --marks marks.json --sizes 640x480)
zevcam_tool_case(plan_sheet_jpeg EXIT 0 CREATES sheet.jpg
    ARGS plan --sizes 640x480 --sheet sheet.jpg)
zevcam_tool_case(plan_sheet_unknown_kind EXIT 2 ARGS plan --sizes 640x480 --sheet sheet.bmp)
zevcam_tool_case(plan_marks_fifo EXIT 3 SETUP --fifo marks.json ARGS plan --marks marks.json)
# Marks far outside every frame: the sheet's coordinates do not overflow.
zevcam_tool_case(plan_sheet_far_outside EXIT 1 CREATES sheet.png
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "pivotX": 2147483647, "anchorPivotY": 2000000000, "anchorPivotFactorY": 7.5}]}]]
    ARGS plan --marks marks.json --sizes 640x480 --sheet sheet.png)
# Colour marks are placed as their records are, and drawn in colour on the sheet.
zevcam_tool_case(plan_colour_marks EXIT 0 CREATES sheet.png
    SETUP --copy ${examples}/badge.png badge.png
          --text marks.json [[{"marks": [{"picture": "badge.png", "label": "badge", "colour": true, "sizeAnchorSide": "shorter", "sizeSide": "height", "sizeSideFactor": 0.12, "anchorPivotX": "width", "anchorPivotFactorX": 0.5, "anchorPivotY": "height", "anchorPivotFactorY": 0.5}]}]]
    ARGS plan --marks marks.json --sizes 1920x1080,640x480 --sheet sheet.png --json)
# One rectangle per record whatever its kind: the badge (121 x 49, described as 122 x 50) sized
# to a twentieth of the frame's longer side at 95 % of the frame, a second one as high to its
# left, and a third at its own size to the left of that; keyed, then the same records in colour.
set(chain_marks [[{"picture": "badge.png", "label": "sized", KIND "sizeAnchorSide": "longer", "sizeSide": "width", "sizeSideFactor": 0.05, "pivotX": "width", "pivotY": "height", "anchorPivotX": "width", "anchorPivotFactorX": 0.95, "anchorPivotY": "height", "anchorPivotFactorY": 0.95}, {"picture": "badge.png", "label": "beside", KIND "sizeAnchor": 1, "sizeAnchorSide": "height", "sizeSide": "height", "pivotAnchor": 1, "pivotX": "width", "pivotY": "height", "anchorPivotX": 0}, {"picture": "badge.png", "label": "own", KIND "pivotAnchor": 2, "pivotX": "width", "pivotY": "height", "anchorPivotX": 0}]])
string(REPLACE "KIND " "" keyed_chain "${chain_marks}")
string(REPLACE "KIND " [["colour": true, ]] colour_chain "${chain_marks}")
zevcam_tool_case(plan_chain_keyed EXIT 0
    SETUP --copy ${examples}/badge.png badge.png --text marks.json "{\"marks\": [${keyed_chain}]}"
    ARGS plan --marks marks.json --sizes 1920x1080,4000x3000,640x480)
zevcam_tool_case(plan_chain_colour EXIT 0
    SETUP --copy ${examples}/badge.png badge.png --text marks.json "{\"marks\": [${colour_chain}]}"
    ARGS plan --marks marks.json --sizes 1920x1080,4000x3000,640x480)
