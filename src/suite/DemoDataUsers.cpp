#include "SuiteDemoData.h"

void TSuiteDemoData::FillUsers() const
{
}
