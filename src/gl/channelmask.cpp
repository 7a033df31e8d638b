// gl/channelmask: which texture component a pixel format's channel mask selects.
#include "gl/channelmask.h"

GLint swizzleForChannelMask(uint32_t channelMask, int bytesPerPixel, bool bigEndian) {
    // Components in the order glTexImage2D takes bytes from memory.
    static const GLint COMPONENT_AT_BYTE[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

    int maskedByte = -1;
    for (int byte = 0; byte < 4; ++byte) {
        if (channelMask == 0xFFu << (8 * byte)) {
            maskedByte = byte;
        }
    }
    if (maskedByte < 0) {
        return 0;
    }
    // Little-endian: the mask's low byte comes first in memory. Big-endian: its high byte
    // does, counted from the pixel's own size so that 3-byte pixels keep their colours.
    const int position = bigEndian ? (bytesPerPixel - 1) - maskedByte : maskedByte;
    if (position < 0 || position > 3) {
        return 0;
    }
    return COMPONENT_AT_BYTE[position];
}
