#pragma once

class QWidget;

// Shows the legend of the permit status colours, creating it with its rows at the first call.
// The legend belongs to mainWindow and is shown without blocking it.
void ShowPermitStatusLegend(QWidget* mainWindow);
