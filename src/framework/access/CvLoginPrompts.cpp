/*
 * Holds the installed login prompts in a file-local pointer, null until SetInstance.
 */
#include "CvLoginPrompts.h"

namespace {
TCvLoginPrompts* installed = nullptr;
}

TCvLoginPrompts* TCvLoginPrompts::Instance()
{
    return installed;
}

void TCvLoginPrompts::SetInstance(TCvLoginPrompts* prompts)
{
    installed = prompts;
}
