// Manual_Total_Part: the console window with every feature part joined.
#include "console/Manual_Total_Part.h"

// Complete type for the push worker the window owns.
#include "power_limit/cert_push.h"

Manual_Total_Part::Manual_Total_Part(QWidget *parent) : Common_Part(parent)
{
    // Every override is in place now: run the rest of the window's construction.
    build_window();
}

Manual_Total_Part::~Manual_Total_Part() = default;
