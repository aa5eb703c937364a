/*
 * Makes the editor's cursors and keeps each one for the program's life. Two 16 x 16 character
 * grids become images with a mask colour and a hot spot, then cursors. Cursors built from wx's own
 * shapes sit beside them. TamsoCursorFor builds all of them as function-local statics on its first
 * call and returns references to them from then on.
 */
#include "TamsoCursors.h"

#include <wx/image.h>

namespace {

// '#' black, '.' white, anything else transparent.
const char* const kOpenHand[16] = {
    "      ##        ", "   ## #..###    ", "  #..##..#..#   ", "  #..##..#..# # ",
    "   #..#..#..##.#", "   #..#..#..#..#", " ## #.......#..#", "#..##..........#",
    "#...#.........# ", " #............# ", "  #...........# ", "  #..........#  ",
    "   #.........#  ", "    #........#  ", "     #......#   ", "     #......#   ",
};
const char* const kClosedHand[16] = {
    "                ", "                ", "                ", "                ",
    "    ## ## ##    ", "   #..#..#..##  ", "   #........#.# ", "    #..........#",
    "   ##.........# ", "  #...........# ", "  #...........# ", "   #..........# ",
    "    #........#  ", "     #.......#  ", "      #......#  ", "      #......#  ",
};

// Each of the 16 rows is read for 16 characters. Any character other than '#' or '.' gets the mask
// colour (1, 2, 3), which the mask turns transparent.
wxCursor Shipped(const char* const rows[16]) {
    wxImage image(16, 16);
    image.SetMask(true);
    image.SetMaskColour(1, 2, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const char c = rows[y][x];
            if (c == '#') image.SetRGB(x, y, 0, 0, 0);
            else if (c == '.') image.SetRGB(x, y, 255, 255, 255);
            else image.SetRGB(x, y, 1, 2, 3);
        }
    // The hot spot is column 8, row 8 of the 16 x 16 grid.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    return wxCursor(image);
}

}  // namespace

const wxCursor& TamsoCursorFor(TamsoCursor cursor) {
    static const wxCursor openHand = Shipped(kOpenHand);
    static const wxCursor closedHand = Shipped(kClosedHand);
    static const wxCursor pointingHand(wxCURSOR_HAND);
    static const wxCursor crosshair(wxCURSOR_CROSS);
    static const wxCursor leftRight(wxCURSOR_SIZEWE);
    switch (cursor) {
        case TamsoCursor::eOpenHand: return openHand;
        case TamsoCursor::eClosedHand: return closedHand;
        case TamsoCursor::eCrosshair: return crosshair;
        case TamsoCursor::eResizeLeftRight: return leftRight;
        // The pointing hand comes back here, and so does any value outside the enumeration, since
        // it leaves the switch.
        case TamsoCursor::ePointingHand: break;
    }
    return pointingHand;
}
