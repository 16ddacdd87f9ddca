#pragma once

// Creates the global reports form over the permit and employee modules' data sets, once they
// exist (the "User Interface" start-up step).
void CreatePermitReportsForm();
