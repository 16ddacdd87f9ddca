#include "SuiteDemoData.h"

void TSuiteDemoData::FillNames() const
{
}
