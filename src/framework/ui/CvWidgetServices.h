#pragma once

// The windowed prompts and login dialogs in place of the standard-error ones. A program with
// windows calls it once its application object exists.
void InstallUiServices();
