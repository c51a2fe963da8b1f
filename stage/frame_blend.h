// How a drawn sprite frame meets what lies under it.
#pragma once

enum class FrameBlend {
    kKeyed,  // its transparent pixels leave the destination as it is
    kCopy,   // copied as it is: for a picture composed over the key colour,
             // with which the sheets mark their transparent pixels already
};
