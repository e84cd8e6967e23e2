#pragma once

// Windows shown again (the long-lived ones the main window keeps) reopen
// where they were when they were closed, also under a window manager.
void keepWindowPlaces();
