#include "SuiteDemoData.h"

void TSuiteDemoData::FillPermits() const
{
}
