# Text marks: words with fields, placed at their size, reported per frame.

# A property set on the command line fills {prop:...}; {{ and }} are braces; the report gives each
# text mark's words and rectangle (the JSON report, which names the machine's font files, is
# checked in tests/tools/images).
zevcam_tool_case(stamp_text_report EXIT 0 CREATES out.yuv
    SETUP --text marks.json [[{"marks": [{"text": "Shot on {prop:ro.product.model} {{1}}", "font": "DejaVu Sans", "anchorPivotX": 10, "anchorPivotY": 12, "outlineWidth": 0.05}, {"text": "{time:%Y-%m-%d %H:%M}", "font": "DejaVu Sans", "pivotAnchor": 1, "pivotY": 0, "anchorPivotX": 0, "anchorPivotY": "height", "textColour": "#FFE040", "boxColour": "#00000080", "boxPadding": 0.1}]}]]
    ARGS --prop ro.product.model=Zev4 stamp --size 640x360 --marks marks.json
         --start-time 2027-01-03T12:00:00+01:00 out.yuv)
# The text table line of a run.
zevcam_tool_case(stamp_text_lines EXIT 0 CREATES out.yuv
    SETUP --text marks.json [[{"marks": [{"text": "ISO {exif:ISOSpeedRatings}", "missing": "empty", "font": "DejaVu Sans"}]}]]
    ARGS stamp --size 320x240 --marks marks.json out.yuv)
# A field without a value names the field and the input, with the input failure's status.
zevcam_tool_case(stamp_text_missing_exif EXIT 3
    SETUP --text marks.json [[{"marks": [{"text": "{exif:Model}", "font": "DejaVu Sans"}]}]]
    ARGS stamp --size 320x240 --marks marks.json out.yuv)
# plan places text marks at the size of their words.
zevcam_tool_case(plan_text EXIT 0
    SETUP --text marks.json [[{"marks": [{"text": "Shot on Zev4", "font": "DejaVu Sans", "anchorPivotX": 10, "anchorPivotY": 12}, {"picture": "badge.png", "colour": true, "pivotAnchor": 1, "pivotX": 0, "anchorPivotX": "width", "anchorPivotY": 0}]}]]
          --copy ${examples}/badge.png badge.png
    ARGS plan --marks marks.json --sizes 1920x1080,640x480 --json)
