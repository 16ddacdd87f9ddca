/*
 * Keeps each picker in a function-local static that starts as the utMNILink picker; Reset puts
 * both back after a test has swapped them.
 */
#include "PermitIndexPickers.h"

#include "utMNILink.h"

TPermitIndexPickers::TPicker& TPermitIndexPickers::Names()
{
    static TPicker picker = &LinkMasterNameIndex;
    return picker;
}

TPermitIndexPickers::TPicker& TPermitIndexPickers::Businesses()
{
    static TPicker picker = &LinkMasterBusinessIndex;
    return picker;
}

void TPermitIndexPickers::Reset()
{
    Names() = &LinkMasterNameIndex;
    Businesses() = &LinkMasterBusinessIndex;
}
