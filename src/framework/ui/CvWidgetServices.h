#pragma once

// Every program that links the windows gets the windowed prompts and login dialogs as soon as its
// application object exists; programs without windows keep the standard-error ones.
void InstallWidgetServices();
