/*
 * Builds the gadget font from the family and pixel size in its header.
 */
#include "GadgetFont.h"

QFont GadgetFont() {
    QFont font(QString::fromLatin1(kGadgetFontFamily));
    font.setPixelSize(kGadgetFontPixels);
    return font;
}
